#pragma once
#include <QList>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

// The dialogs and overlays on screen, oldest first. A popup leaves the stack when it closes or
// is destroyed; closeTopmost() closes only the newest one still open.
class PopupStack : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(int count READ count NOTIFY stackChanged)
    Q_PROPERTY(QObject *topmost READ topmost NOTIFY stackChanged)

public:
    using QObject::QObject;

    int count() const { return static_cast<int>(m_popups.size()); }
    QObject *topmost() const { return m_popups.isEmpty() ? nullptr : m_popups.constLast().data(); }

    // Puts an opened popup (one with a closed() signal and a close() method) on top.
    Q_INVOKABLE void track(QObject *popup);
    Q_INVOKABLE void closeTopmost();

signals:
    void stackChanged();

private slots:
    // Receives the closed() signal of a tracked popup.
    void dropSender() { drop(sender()); }

private:
    void drop(QObject *popup);

    QList<QPointer<QObject>> m_popups;
};
