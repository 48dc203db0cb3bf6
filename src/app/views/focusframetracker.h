#pragma once
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

// Where the window's keyboard focus is to be drawn. Material marks a focused control with a
// faint tint that the software renderer hardly shows, so the window draws one plain frame of
// its own (FocusFrame.qml) around the item this names: a control that took the focus from the
// keyboard (Tab, Backtab, a shortcut, the arrow keys of a menu), a text field whatever way it
// took it, or any other item that Tab reaches (the item list's entries).
class FocusFrameTracker : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QQuickWindow *window READ window WRITE setWindow NOTIFY windowChanged)
    // The item to frame; null when focus is nowhere or need not be shown.
    Q_PROPERTY(QQuickItem *target READ target NOTIFY targetChanged)
    // The target's rectangle in the window.
    Q_PROPERTY(QRectF rect READ rect NOTIFY rectChanged)

public:
    using QObject::QObject;

    QQuickWindow *window() const { return m_window; }
    void setWindow(QQuickWindow *window);
    QQuickItem *target() const { return m_target; }
    QRectF rect() const { return m_rect; }

    // Whether focus on this item is to be drawn.
    static bool framed(const QQuickItem *item);

signals:
    void windowChanged();
    void targetChanged();
    void rectChanged();

private:
    void update();

    QPointer<QQuickWindow> m_window;
    QPointer<QQuickItem> m_target;
    QRectF m_rect;
    QMetaObject::Connection m_focusWatch, m_frameWatch, m_targetWatch;
};
