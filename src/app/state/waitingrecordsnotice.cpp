/*
 * Passes the waiting count on as a ConfigState notice only when it exceeds the last one told.
 */
#include "waitingrecordsnotice.h"

#include "configstate.h"
#include "outboxdelivery.h"

WaitingRecordsNotice::WaitingRecordsNotice(QObject *parent)
    : QObject(parent)
{
    if (ConfigState *state = ConfigState::instance())
        connect(state, &ConfigState::sharedRegistryWaiting, this, &WaitingRecordsNotice::take);
}

void WaitingRecordsNotice::take(int waiting)
{
    if (waiting <= 0) {
        m_told = 0;
        return;
    }
    // A partial drop keeps m_told: after 3, a 2 then 3 stay silent; 4 is told.
    if (waiting <= m_told)
        return;
    m_told = waiting;
    if (ConfigState *state = ConfigState::instance())
        emit state->notice(sharedOutboxWaitingNotice(waiting));
}
