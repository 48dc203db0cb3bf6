#include "qtprocesslauncher.h"

#include <QPointer>
#include <QProcess>
#include <QTimer>

#ifdef Q_OS_UNIX
#include <csignal>
#include <unistd.h>
#endif

namespace {

// How long an ended program has to finish its own way before it is killed.
constexpr int endGraceMs = 3000;

// A program in a process group of its own: the group is what is ended, so nothing it
// started is left behind holding the port.
class GroupProcess : public QProcess
{
public:
    using QProcess::QProcess;

    ~GroupProcess() override
    {
        if (state() == QProcess::NotRunning)
            return;
        signalGroup(Ending::kill);
        waitForFinished();
    }

    void makeGroupLeader()
    {
#ifdef Q_OS_UNIX
        setChildProcessModifier([] { ::setpgid(0, 0); });
#endif
        // The process id is gone once it has ended; the group is still to be swept then.
        connect(this, &QProcess::started, this, [this] { m_group = processId(); });
    }

    // Asks the group to end; whatever of it still runs after the grace period is killed.
    void end()
    {
        if (state() == QProcess::NotRunning || m_ending)
            return;
        m_ending = true;
        signalGroup(Ending::ask);
        QTimer::singleShot(endGraceMs, this, [this] {
            if (state() != QProcess::NotRunning)
                signalGroup(Ending::kill);
        });
    }

    // The program has ended: what it left running in its group goes too.
    void sweepGroup()
    {
        if (m_group > 0)
            signalGroup(Ending::kill);
        m_group = 0;
    }

private:
    enum class Ending { ask, kill };

    void signalGroup(Ending how)
    {
#ifdef Q_OS_UNIX
        const int signal = how == Ending::kill ? SIGKILL : SIGTERM;
        const pid_t leader = static_cast<pid_t>(m_group > 0 ? m_group : processId());
        // Before the program has made its group, the group is not there yet: the program is
        // signalled itself.
        if (leader > 0 && ::kill(-leader, signal) != 0 && state() != QProcess::NotRunning)
            ::kill(leader, signal);
#else
        if (how == Ending::kill)
            kill();
        else
            terminate();
#endif
    }

    qint64 m_group = 0;
    bool m_ending = false;
};

} // namespace

ProcessLauncher::Ender QtProcessLauncher::start(const QString &program, const QStringList &arguments,
                                                const QString &workingDirectory, QObject *context,
                                                OutputHandler onOutput, FinishedHandler onFinished)
{
    // A child of the context: when the receiver goes, the process is killed with it and
    // no handler runs for a receiver that no longer exists.
    auto *process = new GroupProcess(context);
    process->setProgram(program);
    process->setArguments(arguments);
    process->setWorkingDirectory(workingDirectory);
    process->setStandardErrorFile(QProcess::nullDevice());
    process->setStandardInputFile(QProcess::nullDevice());
    process->makeGroupLeader();

    QObject::connect(process, &QProcess::readyReadStandardOutput, context, [process, onOutput] {
        const QByteArray chunk = process->readAllStandardOutput();
        if (!chunk.isEmpty() && onOutput)
            onOutput(chunk);
    });
    QObject::connect(process, &QProcess::finished, context,
                     [process, onFinished](int exitCode, QProcess::ExitStatus status) {
                         process->sweepGroup();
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
    return [ended = QPointer<GroupProcess>(process)] {
        if (ended)
            ended->end();
    };
}
