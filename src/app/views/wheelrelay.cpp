/*
 * Filters the events of the target's window and resends wheel turns over the target straight to
 * it. Both setters call watchWindow(), which keeps the filter on one window at most.
 */
#include "wheelrelay.h"

#include <QCoreApplication>
#include <QQuickWindow>
#include <QWheelEvent>

void WheelRelay::setTarget(QQuickItem *target)
{
    if (m_target == target)
        return;
    m_target = target;
    watchWindow();
    emit targetChanged();
}

void WheelRelay::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    watchWindow();
    emit activeChanged();
}

void WheelRelay::watchWindow()
{
    // Inactive or without a target this is null, which removes the filter.
    QQuickWindow *window = m_active && m_target ? m_target->window() : nullptr;
    if (window == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
}

bool WheelRelay::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Wheel || watched != m_window || !m_target || !m_target->isVisible())
        return QObject::eventFilter(watched, event);
    const auto *wheel = static_cast<QWheelEvent *>(event);
    // The event carries window coordinates; the hit test and the resent event need the target's
    // own.
    const QPointF local = m_target->mapFromScene(wheel->position());
    if (!m_target->contains(local))
        return QObject::eventFilter(watched, event);
    QWheelEvent relayed(local, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(),
                        wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source(), wheel->pointingDevice());
    relayed.setTimestamp(wheel->timestamp());
    QCoreApplication::sendEvent(m_target, &relayed);
    // Reporting the event as handled keeps the window from delivering it a second time.
    return true;
}
