#pragma once
#include "processlauncher.h"

// Runs programs with QProcess; each process lives until it ends, or until the context of
// its handlers is destroyed, in which case it is killed.
class QtProcessLauncher : public ProcessLauncher
{
public:
    void start(const QString &program, const QStringList &arguments, const QString &workingDirectory,
               QObject *context, OutputHandler onOutput, FinishedHandler onFinished) override;
};
