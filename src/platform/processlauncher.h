#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

// Starts an outside program and hands its standard output over as it arrives. Standard
// error is thrown away. The handlers run on the caller's thread and stop being called
// once `context` is destroyed; the program, and every process it started, is killed then.
class ProcessLauncher
{
public:
    using OutputHandler = std::function<void(const QByteArray &chunk)>;
    // `started` is false when the program could not be started at all; `succeeded` tells
    // whether it exited normally with status 0.
    using FinishedHandler = std::function<void(bool started, bool succeeded)>;
    // Ends a program before it ends by itself: it and every process it started are asked to
    // end, and killed when they have not within a few seconds; `onFinished` runs once they
    // have. Does nothing once the program has ended.
    using Ender = std::function<void()>;

    virtual ~ProcessLauncher() = default;
    virtual Ender start(const QString &program, const QStringList &arguments, const QString &workingDirectory,
                        QObject *context, OutputHandler onOutput, FinishedHandler onFinished) = 0;
};
