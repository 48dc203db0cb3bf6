#pragma once
#include "outboxfile.h"
#include "sharedrows.h"

#include <QString>
#include <QStringList>

#include <atomic>

class SharedRegistry;

// Where the shared registry's records wait: "registry-outbox.json" in the working directory.
QString sharedOutboxPath();

// What one delivery came to.
struct OutboxDelivery {
    // Records left waiting afterwards; -1 when another program was sending them and this
    // delivery left them to it.
    int waiting = 0;
    // Records this delivery got to the server (those it already held newer included).
    int sent = 0;
    // Why something could not be sent (or the outbox not read or written); "" when all went.
    QString error;
    // Records the server refused, set aside in the file of refused records, and its reason
    // for the last one.
    int refused = 0;
    QString refusal;
    // The server's words for each record that changed nothing (it holds a newer one).
    QStringList unchanged;
    // An unreadable outbox was moved there before a new one was begun.
    QString movedAside;
};

// How long a delivery waits for others and when it stops.
struct OutboxBounds {
    // For the outbox's lock, held by others only to read and write the file.
    int lockWaitMs = OutboxFile::defaultLockWaitMs;
    // For another program that is sending the outbox's records (0: leave them to it).
    int sendWaitMs = 0;
    // Checked between records: once set, the rest wait for the next delivery.
    const std::atomic_bool *stop = nullptr;
};

// Puts `record` in the outbox at `outboxPath` before it travels, so that a program ended
// while sending never loses it. False (with `error`) only when no file could hold it;
// `movedAside` names where an unreadable outbox went.
bool keepInSharedOutbox(const QString &outboxPath, const SharedRecord &record, QString *error, QString *movedAside,
                        int lockWaitMs = OutboxBounds().lockWaitMs);

// Sends the records waiting in the outbox at `outboxPath`, opening `registry` first when it
// is closed (`uri` "": nothing is sent): a device to its row, a pass to the passes. A record
// leaves the outbox once the server has it; one the server refuses goes to the file of
// refused records and the rest still go; the first one that cannot reach the server ends
// the delivery. One program of a working
// directory sends at a time; records kept while it sends go with it. Blocks on the network:
// never on the window's thread.
OutboxDelivery sendSharedOutbox(SharedRegistry &registry, const QString &uri, const QString &password,
                                const QString &outboxPath, const OutboxBounds &bounds = {});

// Keeps `record` in the outbox, then sends what waits there (the record included).
OutboxDelivery deliverToSharedRegistry(SharedRegistry &registry, const QString &uri, const QString &password,
                                       const QString &outboxPath, const SharedRecord &record,
                                       const OutboxBounds &bounds = {});

// The records waiting at `outboxPath` now (0 when there is none or it is unreadable).
int sharedOutboxCount(const QString &outboxPath);

// The notice that records wait for the shared registry.
QString sharedOutboxWaitingNotice(int waiting);
// The notice that the server refused records, set aside in `refusedPath`: why.
QString sharedOutboxRefusedNotice(int refused, const QString &refusedPath, const QString &reason);
