#include "qtprocesslauncher.h"

#include <QProcess>

void QtProcessLauncher::start(const QString &program, const QStringList &arguments,
                              const QString &workingDirectory, QObject *context, OutputHandler onOutput,
                              FinishedHandler onFinished)
{
    // A child of the context: when the receiver goes, the process is killed with it and
    // no handler runs for a receiver that no longer exists.
    auto *process = new QProcess(context);
    process->setProgram(program);
    process->setArguments(arguments);
    process->setWorkingDirectory(workingDirectory);
    process->setStandardErrorFile(QProcess::nullDevice());
    process->setStandardInputFile(QProcess::nullDevice());

    QObject::connect(process, &QProcess::readyReadStandardOutput, context, [process, onOutput] {
        const QByteArray chunk = process->readAllStandardOutput();
        if (!chunk.isEmpty() && onOutput)
            onOutput(chunk);
    });
    QObject::connect(process, &QProcess::finished, context,
                     [process, onFinished](int exitCode, QProcess::ExitStatus status) {
                         process->deleteLater();
                         if (onFinished)
                             onFinished(true, status == QProcess::NormalExit && exitCode == 0);
                     });
    QObject::connect(process, &QProcess::errorOccurred, context, [process, onFinished](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        process->deleteLater();
        if (onFinished)
            onFinished(false, false);
    });
    process->start();
}
