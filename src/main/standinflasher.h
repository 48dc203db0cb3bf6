#pragma once
#include "processlauncher.h"

#include <functional>

// Stands in for the firmware flasher on the simulated boards' ports, inside the program: it
// writes the flasher's lines (progress, then the reset line) over a second or two, writes
// nothing to any board, and restarts the simulated board where the reset line says so. Only
// the simulated ports get it; a run on any other port is the real launcher's, and `placeholder`
// (the file that lets a flasher be found when there is none) is refused there.
class StandInFlasher : public ProcessLauncher
{
public:
    // Which ports are simulated, and what restarts the board on one.
    using IsSimulated = std::function<bool(const QString &port)>;
    using Restart = std::function<void(const QString &port)>;
    // Between two of the stand-in's lines.
    static constexpr int lineSpacingMs = 100;

    StandInFlasher(ProcessLauncher *real, QString placeholder, IsSimulated isSimulated, Restart restart);

    Ender start(const QString &program, const QStringList &arguments, const QString &workingDirectory,
                QObject *context, OutputHandler onOutput, FinishedHandler onFinished) override;

    // The stand-in's first line, which tells the board is not written.
    static QString firstLine(const QString &port);
    // Why a port that is not simulated is not flashed by the placeholder.
    static QString refusal(const QString &port);

private:
    ProcessLauncher *m_real;
    QString m_placeholder;
    IsSimulated m_isSimulated;
    Restart m_restart;
};
