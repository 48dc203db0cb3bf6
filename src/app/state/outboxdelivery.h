#pragma once
#include "sharedrows.h"

#include <QString>

#include <optional>

class SharedRegistry;

// Where the shared registry's records wait: "registry-outbox.json" in the working directory.
QString sharedOutboxPath();

// What one delivery came to.
struct OutboxDelivery {
    // Records left in the outbox afterwards.
    int waiting = 0;
    // Why something could not be sent (or the outbox not read or written); "" when all went.
    QString error;
    // An unreadable outbox was moved there before a new one was begun.
    QString movedAside;
};

// Sends `record` (when given) and every record waiting in the outbox at `outboxPath`, opening
// `registry` first when it is closed (`uri` "": the record is only put in the outbox); what cannot be sent now is kept in the outbox, written
// atomically under a lock so that the programs of one working directory never lose each
// other's records. Blocks on the network: never on the window's thread.
OutboxDelivery deliverToSharedRegistry(SharedRegistry &registry, const QString &uri, const QString &password,
                                       const QString &outboxPath, const std::optional<SharedRecord> &record);

// The records in the outbox at `outboxPath` now (0 when there is none or it is unreadable).
int sharedOutboxCount(const QString &outboxPath);

// The notice that records wait for the shared registry.
QString sharedOutboxWaitingNotice(int waiting);
