#pragma once
#include "passrecord.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QThread;

// What a look-up of a board's earlier passes came to: what was found, and why some or all of
// it is unknown ("" when everything was read).
struct EarlierFound {
    EarlierPasses earlier;
    QString unknown;
};

// What a station without a shared registry knew of device `id`: its passes in the station
// log at `logPath` ("" for none), and the MAC of data.json's entry at `registryPath`. An id
// data.json holds that the log does not know was done at least once, when data.json was
// written (the log is newer, or another station's). Reads the files whole: never on the
// window's thread.
EarlierFound earlierInStationFiles(const QString &logPath, const QString &registryPath, const QString &id);

// Runs earlierInStationFiles on a thread of its own and hands its answer over on this
// object's thread. Destroyed before the answer, it waits for the thread, which only reads.
class StationFilesLookup : public QObject
{
    Q_OBJECT
public:
    StationFilesLookup(const QString &logPath, const QString &registryPath, const QString &id,
                       std::function<void(const EarlierFound &)> done, QObject *parent = nullptr);
    ~StationFilesLookup() override;

private:
    std::shared_ptr<EarlierFound> m_found;
    std::unique_ptr<QThread> m_thread;
};
