/*
 * Shows queued notices one after another on a single-shot timer. A pushed notice joins the waiting
 * list, showNext moves the head of that list into m_current, and the timeout goes through dismiss
 * to the next one. Timer starts all go through runFor, which only notes the time in m_left while
 * the notice is held; setHeld resumes from there.
 */
#include "noticequeue.h"

NoticeQueue::NoticeQueue(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &NoticeQueue::dismiss);
}

void NoticeQueue::setDuration(int milliseconds)
{
    setTime(m_duration, milliseconds);
}

void NoticeQueue::setActionDuration(int milliseconds)
{
    setTime(m_actionDuration, milliseconds);
}

// Applies from the next notice on; the one on screen keeps its time.
void NoticeQueue::setTime(int &time, int milliseconds)
{
    milliseconds = qMax(0, milliseconds);
    if (milliseconds == time)
        return;
    time = milliseconds;
    emit durationChanged();
}

void NoticeQueue::setHeld(bool held)
{
    if (held == m_held)
        return;
    m_held = held;
    if (m_held && m_timer.isActive()) {
        m_left = m_timer.remainingTime();
        m_timer.stop();
    } else if (!m_held && m_showing) {
        // With 500 ms left the notice stays another 2000 ms; with 3000 ms left it keeps its 3000.
        runFor(qMax(m_left, afterHeld));
    }
    emit heldChanged();
}

int NoticeQueue::remainingTime() const
{
    return m_timer.isActive() ? m_timer.remainingTime() : -1;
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
    // With nothing waiting, the notice pushed last is the one on screen, or has already gone and
    // takes no action.
    const bool shown = m_waiting.isEmpty();
    Notice *last = !shown ? &m_waiting.last() : m_showing ? &m_current : nullptr;
    if (!last)
        return;
    last->action = action;
    last->tag = tag;
    // The notice on screen gets the time to reach its new button.
    if (shown)
        runFor(qMax(m_held ? m_left : remainingTime(), durationOf(m_current)));
    emit queueChanged();
}

void NoticeQueue::dismiss()
{
    if (!m_showing)
        return;
    // When nothing waits, showNext does not touch the timer, so it must be stopped here.
    m_timer.stop();
    showNext();
}

void NoticeQueue::showNext()
{
    m_showing = !m_waiting.isEmpty();
    m_current = m_showing ? m_waiting.takeFirst() : Notice{};
    if (m_showing)
        runFor(durationOf(m_current));
    emit queueChanged();
}

int NoticeQueue::durationOf(const Notice &notice) const
{
    // An action time set below the plain one never shortens a notice.
    return notice.action.isEmpty() ? m_duration : qMax(m_duration, m_actionDuration);
}

void NoticeQueue::runFor(int left)
{
    // Noted even while held, so a notice that comes up during the hold gets its full time on
    // release.
    m_left = left;
    if (m_held)
        m_timer.stop();
    else
        m_timer.start(left);
}
