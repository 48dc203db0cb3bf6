#pragma once
#include <QString>

// Records a device in the registry file at `path` ("data.json"): read, spliced, checked and
// written atomically while holding "data.json.lock", so that completions of several uploads
// at once, in this process or in others, each land exactly once. A file that is not a JSON
// array is moved aside first. False, with the reason, when the device was not recorded.
bool recordDevice(const QString &path, const QString &id, const QString &hash, const QString &key,
                  const QString &uploaded, QString *error);

// The time of an upload as the registry keeps it: UTC, "2026-03-01T14:05:09Z".
QString registryTimeNow();

// "data.json" in the working directory, where the program keeps its registry.
QString deviceRegistryPath();
