#pragma once
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// Watches the popups of a window, which are all drawn on its overlay.
// Tool tips: one shows at a time (a tool tip that opens closes any other), and any other popup
// that opens, a dialog, a sheet or a menu, closes every tool tip, which would otherwise stay
// over it until the pointer moves; while a modal one is open, only its own tool tips show. A
// popup with `keepsToolTips` set (the notice bar, which only reports) leaves them alone.
// `modalOpen`: a modal popup is open, so controls outside it are out of reach, as the
// window's shortcuts are.
class OverlayWatch : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QQuickItem *overlay READ overlay WRITE setOverlay NOTIFY overlayChanged)
    Q_PROPERTY(bool modalOpen READ modalOpen NOTIFY modalOpenChanged)

public:
    using QObject::QObject;

    QQuickItem *overlay() const { return m_overlay; }
    void setOverlay(QQuickItem *overlay);
    bool modalOpen() const { return m_modalOpen; }

signals:
    void overlayChanged();
    void modalOpenChanged();

private slots:
    // Receives the aboutToShow() signal of a popup on the overlay.
    void popupShows();

private:
    // Starts watching the overlay's items that are new since the last look.
    void watchChildren();
    // The control is part of an open popup (a tool tip there belongs to that popup).
    bool inOpenPopup(const QQuickItem *control) const;
    // Closes every open tool tip but `except`.
    void closeToolTips(const QObject *except);
    void updateModalOpen();

    QPointer<QQuickItem> m_overlay;
    QList<QPointer<QQuickItem>> m_watched;
    bool m_modalOpen = false;
};
