/*
 * Answers requests to run the flasher, choosing by port and program between a scripted run, a
 * refusal and the real launcher. Scripted runs and refusals share one timer-driven object that
 * hands out prepared chunks of text and then reports the end. Its handlers belong to the caller
 * and may destroy the run while it is calling them, so the code copies each handler and checks
 * that the run is alive before touching it again. The caller gets back an Ender that stops the run
 * early.
 */
#include "standinflasher.h"

#include "commands.h"

#include <QPointer>
#include <QTimer>

namespace {

// The value after "-port" in the flasher's command line.
QString portOf(const QStringList &arguments)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("-port"));
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : QString();
}

// What the flasher writes on a run, as it writes it: progress lines end in CR alone.
QList<QByteArray> standInOutput(const QString &port, bool erase)
{
    // Each chunk takes one timer tick. Without erase there are 2 + 11 + 3 = 16 chunks, so at 100
    // ms each the last comes after about 1.6 s and the end is reported one tick later; erase adds
    // two more.
    QList<QByteArray> chunks{StandInFlasher::firstLine(port).toUtf8() + '\n',
                             QStringLiteral("Serial port %1\n").arg(port).toUtf8()};
    if (erase)
        chunks << "Erasing flash (this may take a while)...\n" << "Chip erase completed successfully in 0.3s\n";
    // The address is made up from the percentage: 10 gives 0x10000 + 0xa000, written as 0001a000,
    // and 100 gives 00074000.
    for (int percent = 0; percent <= 100; percent += 10)
        chunks << QStringLiteral("Writing at 0x%1... (%2 %)\r")
                      .arg(0x10000 + percent * 0x1000, 8, 16, QLatin1Char('0'))
                      .arg(percent)
                      .toUtf8();
    // The leading line feed closes the last progress line, which ended in CR alone.
    chunks << "\nWrote 579918 bytes at 0x00010000 in 1.1 seconds\n"
           << "Leaving...\n"
           << flasher::resetLine.toUtf8() + '\n';
    return chunks;
}

// One run: a line every lineSpacingMs, then the end. It lives as a child of the run's
// context, so its handlers are never called once that is gone.
class StandInRun : public QObject
{
public:
    StandInRun(QList<QByteArray> chunks, std::function<void()> onReset, ProcessLauncher::OutputHandler onOutput,
               ProcessLauncher::FinishedHandler onFinished, QObject *context)
        : QObject(context), m_chunks(std::move(chunks)), m_onReset(std::move(onReset)),
          m_onOutput(std::move(onOutput)), m_onFinished(std::move(onFinished))
    {
        m_timer.setInterval(StandInFlasher::lineSpacingMs);
        connect(&m_timer, &QTimer::timeout, this, &StandInRun::writeNext);
        m_timer.start();
    }

    // As a program that is ended: no more lines, and it ends unsuccessfully, later, as a
    // process's end is reported.
    void end()
    {
        if (m_ending)
            return;
        m_ending = true;
        m_timer.stop();
        // Queued, so the finished handler is not called from inside the Ender. If the context is
        // destroyed first, the queued call is dropped with the run.
        QMetaObject::invokeMethod(this, [this] { finish(false); }, Qt::QueuedConnection);
    }

private:
    void writeNext()
    {
        if (m_chunks.isEmpty())
            return finish(true);
        const QByteArray chunk = m_chunks.takeFirst();
        // A handler may take the context, and this run with it.
        const QPointer<StandInRun> alive(this);
        // A local copy, because destroying the run inside the call would otherwise destroy the
        // very function being executed.
        const ProcessLauncher::OutputHandler output = m_onOutput;
        if (output)
            output(chunk);
        // The alive test must come first, since m_onReset is gone with the run. The board restarts
        // only after the caller has received the reset line.
        if (alive && chunk.startsWith(flasher::resetLine.toUtf8()) && m_onReset)
            m_onReset();
    }

    void finish(bool succeeded)
    {
        if (m_finished)
            return;
        m_finished = true;
        m_timer.stop();
        const ProcessLauncher::FinishedHandler finished = m_onFinished;
        // Scheduled before the handler is called: the handler may delete the context, and after it
        // no member may be touched.
        deleteLater();
        if (finished)
            finished(true, succeeded);
    }

    QTimer m_timer;
    QList<QByteArray> m_chunks;
    std::function<void()> m_onReset;
    ProcessLauncher::OutputHandler m_onOutput;
    ProcessLauncher::FinishedHandler m_onFinished;
    bool m_ending = false;
    bool m_finished = false;
};

ProcessLauncher::Ender enderOf(StandInRun *run)
{
    // The weak pointer lets the Ender be called after the run has finished and been deleted; it
    // then does nothing.
    return [run = QPointer<StandInRun>(run)] {
        if (run)
            run->end();
    };
}

// A run that writes one line and fails, as a flasher does that cannot reach its board.
ProcessLauncher::Ender refuse(const QString &port, QObject *context, ProcessLauncher::OutputHandler onOutput,
                              ProcessLauncher::FinishedHandler onFinished)
{
    // The run ends as a success once its single chunk is out, so this wrapper turns the result
    // into a failure and passes on only that the program started.
    auto *run = new StandInRun({StandInFlasher::refusal(port).toUtf8() + '\n'}, {}, std::move(onOutput),
                               [finished = std::move(onFinished)](bool started, bool) {
                                   if (finished)
                                       finished(started, false);
                               },
                               context);
    return enderOf(run);
}

} // namespace

StandInFlasher::StandInFlasher(ProcessLauncher *real, QString placeholder, IsSimulated isSimulated, Restart restart)
    : m_real(real), m_placeholder(std::move(placeholder)), m_isSimulated(std::move(isSimulated)),
      m_restart(std::move(restart))
{
}

QString StandInFlasher::firstLine(const QString &port)
{
    return QStringLiteral("Stand-in flasher for the simulated board on %1: nothing is written").arg(port);
}

QString StandInFlasher::refusal(const QString &port)
{
    return QStringLiteral("no firmware flasher for %1: only the simulated boards have a stand-in; put \"%2\" in "
                          "the working folder to flash it")
        .arg(port, flasher::executableName);
}

ProcessLauncher::Ender StandInFlasher::start(const QString &program, const QStringList &arguments,
                                             const QString &workingDirectory, QObject *context,
                                             OutputHandler onOutput, FinishedHandler onFinished)
{
    const QString port = portOf(arguments);
    // The port is tested before the program, so a simulated board gets the scripted run whichever
    // flasher was found, the placeholder included.
    if (m_isSimulated && m_isSimulated(port)) {
        const bool erase = arguments.contains(QStringLiteral("-erase"));
        // The callback is copied into the run, which therefore does not depend on this launcher
        // staying alive.
        Restart restart = m_restart;
        auto *run = new StandInRun(standInOutput(port, erase), [restart, port] { if (restart) restart(port); },
                                   std::move(onOutput), std::move(onFinished), context);
        return enderOf(run);
    }
    if (program == m_placeholder)
        return refuse(port, context, std::move(onOutput), std::move(onFinished));
    if (!m_real) {
        // Unlike the scripted runs, this reports the failure at once, before start returns, and as
        // a program that never started.
        if (onFinished)
            onFinished(false, false);
        return {};
    }
    return m_real->start(program, arguments, workingDirectory, context, std::move(onOutput), std::move(onFinished));
}
