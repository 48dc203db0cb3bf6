#pragma once
#include "processlauncher.h"

// Runs programs with QProcess, each in a process group of its own, so that ending one ends
// whatever it started too (a wrapper script's flasher, which holds the port). Each process
// lives until it ends, or until the context of its handlers is destroyed, in which case it
// is killed.
class QtProcessLauncher : public ProcessLauncher
{
public:
    Ender start(const QString &program, const QStringList &arguments, const QString &workingDirectory,
                QObject *context, OutputHandler onOutput, FinishedHandler onFinished) override;
};
