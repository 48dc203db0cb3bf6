#pragma once
#include <QObject>

// Tells the user, in one notice, that devices wait in the outbox for the shared registry and
// how many: when the window starts with some waiting and each time more come to wait, but not
// again for every delivery that leaves the same number behind.
class WaitingRecordsNotice : public QObject
{
    Q_OBJECT

public:
    explicit WaitingRecordsNotice(QObject *parent = nullptr);

    // The outbox holds `waiting` records after a delivery.
    void take(int waiting);

private:
    // The number the last notice gave; 0 once the outbox was emptied.
    int m_told = 0;
};
