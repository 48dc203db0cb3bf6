#pragma once
#include <QString>

// What one attempt to record a device in the registry came to.
struct RegistryRecord {
    enum Outcome {
        Recorded,
        // Another program holds the lock, or changed the file while it was read: worth
        // another attempt in a moment.
        Busy,
        Failed,
    };
    Outcome outcome = Failed;
    QString error;       // why not, for Busy and Failed
    QString movedAside;  // where an unreadable registry was moved before it was replaced
};

// Records a device in the registry file at `path` ("data.json"), without waiting: read,
// spliced, checked and written atomically while holding the lock beside the file written
// (the target of a link), so that completions of several uploads at once, in this process or
// in others, each land exactly once. A file that is not a JSON array is moved aside first;
// a pipe, device or folder is refused.
RegistryRecord tryRecordDevice(const QString &path, const QString &id, const QString &hash, const QString &key,
                               const QString &uploaded);

// The notice that an unreadable registry was moved to `movedAside` and a new one begun.
QString registryMovedAsideNotice(const QString &movedAside);

// The time of an upload as the registry keeps it: UTC, "2026-03-01T14:05:09Z".
QString registryTimeNow();

// "data.json" in the working directory, where the program keeps its registry.
QString deviceRegistryPath();
