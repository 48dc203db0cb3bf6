#include "noticequeue.h"

NoticeQueue::NoticeQueue(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &NoticeQueue::dismiss);
}

void NoticeQueue::setDuration(int milliseconds)
{
    milliseconds = qMax(0, milliseconds);
    if (milliseconds == m_duration)
        return;
    // Applies from the next notice on; the one on screen keeps its time.
    m_duration = milliseconds;
    emit durationChanged();
}

void NoticeQueue::push(const QString &text)
{
    m_waiting.append({text, QString(), 0});
    if (!m_showing)
        showNext();
    else
        emit queueChanged();
}

void NoticeQueue::addActionToLast(const QString &action, int tag)
{
    Notice *last = !m_waiting.isEmpty() ? &m_waiting.last() : m_showing ? &m_current : nullptr;
    if (!last)
        return;
    last->action = action;
    last->tag = tag;
    emit queueChanged();
}

void NoticeQueue::dismiss()
{
    if (!m_showing)
        return;
    m_timer.stop();
    showNext();
}

void NoticeQueue::showNext()
{
    m_showing = !m_waiting.isEmpty();
    m_current = m_showing ? m_waiting.takeFirst() : Notice{};
    if (m_showing)
        m_timer.start(m_duration);
    emit queueChanged();
}
