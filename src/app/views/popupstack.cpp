/*
 * Keeps the open popups in the order they were tracked and drops each on its closed() or
 * destroyed() signal.
 */
#include "popupstack.h"

#include <QMetaMethod>

void PopupStack::track(QObject *popup)
{
    if (!popup || m_popups.contains(popup))
        return;
    const QMetaObject *meta = popup->metaObject();
    const int closed = meta->indexOfSignal("closed()");
    // A popup that cannot announce its closing is not tracked.
    if (closed < 0)
        return;
    // Receivers on this object: nothing is called once the stack is gone.
    connect(popup, meta->method(closed), this,
            metaObject()->method(metaObject()->indexOfSlot("dropSender()")));
    connect(popup, &QObject::destroyed, this, [this, popup] { drop(popup); });
    m_popups.append(popup);
    emit stackChanged();
}

void PopupStack::closeTopmost()
{
    // Only asks the popup to close; its closed() signal then takes it off the stack.
    if (QObject *popup = topmost())
        QMetaObject::invokeMethod(popup, "close");
}

void PopupStack::drop(QObject *popup)
{
    const qsizetype before = m_popups.size();
    // Null entries go too, since a QPointer is already cleared when destroyed() is sent.
    m_popups.removeIf([popup](const QPointer<QObject> &p) { return !p || p == popup; });
    if (m_popups.size() != before)
        emit stackChanged();
}
