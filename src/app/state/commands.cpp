/*
 * Finds the firmware flasher, runs it through the process launcher and turns the way it ended into
 * a text for the user. Output chunks are split into lines, and each line goes to the caller's
 * handler and restarts a silence timer that ends a hung run. One shared record per run ties
 * together the output, the timer and the returned Ender, so that the end is reported with its real
 * cause. The shorter overloads use the program-wide Messages text as the place for the lines and
 * as the source of the last one.
 */
#include "commands.h"

#include "appsettings.h"
#include "flasheroutput.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

namespace {
Q_LOGGING_CATEGORY(lcFlasher, "daz.flasher", QtWarningMsg)  // off unless asked for
}

Messages &Messages::instance()
{
    static Messages messages;
    return messages;
}

void Messages::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    emit textChanged(m_text);
}

namespace flasher {

QStringList commandArguments(const QString &port, bool erase, const QString &baudRate)
{
    QStringList arguments{QStringLiteral("-port"), port, QStringLiteral("-baudrate"), baudRate};
    if (erase)
        arguments << QStringLiteral("-erase") << QStringLiteral("true");
    return arguments;
}

// The first candidate that is an executable file wins, so a flasher in the working directory hides
// one named in the settings. The path returned is absolute and does not depend on the current
// directory.
QString findExecutable(const QString &workingDirectory, const QString &settingPath)
{
    QStringList candidates{QDir(workingDirectory).filePath(executableName),
                           QDir(QCoreApplication::applicationDirPath()).filePath(executableName)};
    if (!settingPath.isEmpty())
        candidates << (QFileInfo(settingPath).isDir() ? QDir(settingPath).filePath(executableName) : settingPath);
    for (const QString &candidate : candidates) {
        const QFileInfo info(candidate);
        // Folders usually carry the executable permission too, so isExecutable() alone would
        // accept a folder of that name.
        if (info.isFile() && info.isExecutable())
            return info.absoluteFilePath();
    }
    return {};
}

ProcessLauncher::Ender runCommand(ProcessLauncher *launcher, const QStringList &arguments,
                                  const QString &workingDirectory, const AppSettings &settings, QObject *context,
                                  LineHandler line, std::function<void(RunEnd)> finished)
{
    const QString program = findExecutable(workingDirectory, settings.flasherPath);
    // Here `finished` runs before this function returns, so a caller must be ready for it before
    // it has the Ender.
    if (!launcher || program.isEmpty()) {
        qCInfo(lcFlasher) << "no" << executableName << "found";
        if (finished)
            finished(RunEnd::notFound);
        return {};
    }
    qCInfo(lcFlasher) << "starting" << program;
    // What the run's handlers share: the output's lines, the silence watch, and how the
    // program was ended when it was.
    struct Run {
        FlasherLineSplitter splitter;
        ProcessLauncher::Ender end;
        // Set once, by the silence timer or the Ender, whichever comes first; empty while nobody
        // has asked the program to end.
        std::optional<RunEnd> endedFor;
        QTimer silence;
    };
    auto run = std::make_shared<Run>();
    run->silence.setSingleShot(true);
    run->silence.setInterval(std::chrono::seconds(settings.flasherSilenceSeconds));
    // The run owns the timer, and the timer's connection owns this lambda: a shared pointer here
    // would keep the run alive for ever.
    QObject::connect(&run->silence, &QTimer::timeout, context, [weak = std::weak_ptr<Run>(run)] {
        const auto silent = weak.lock();
        if (!silent || silent->endedFor)
            return;
        qCInfo(lcFlasher) << "flasher silent: ending it";
        // The cause is noted before the program is ended, so the finish handler finds it and does
        // not report a plain failure.
        silent->endedFor = RunEnd::silent;
        if (silent->end)
            silent->end();
    });
    // Only whole lines restart the watch, and none do once the run is being ended. With a bound of
    // 120 s, a line at 100 s moves the limit to 220 s, while a chunk that completes no line leaves
    // it where it was.
    const auto show = [line, weak = std::weak_ptr<Run>(run)](const std::vector<std::string> &lines) {
        if (const auto heard = weak.lock(); heard && !lines.empty() && !heard->endedFor)
            heard->silence.start();
        for (const std::string &text : lines)
            if (line)
                line(QString::fromStdString(text));
    };
    run->end = launcher->start(
        program, arguments, workingDirectory, context,
        [run, show](const QByteArray &chunk) { show(run->splitter.feed(std::string_view(chunk.constData(), chunk.size()))); },
        [run, show, finished](bool started, bool succeeded) {
            run->silence.stop();
            // Lines the splitter still gives out reach the handler before `finished` runs, so
            // endMessage can quote them.
            show(run->splitter.finish());
            // The noted cause goes before the exit result: a flasher ended for silence counts as
            // silent, whether or not its exit looks like a success.
            const RunEnd end = !started ? RunEnd::notStarted
                               : run->endedFor ? *run->endedFor
                               : succeeded    ? RunEnd::done
                                              : RunEnd::failed;
            qCInfo(lcFlasher) << (!started ? "flasher could not start" : succeeded ? "flasher ended" : "flasher failed");
            // The handlers hold the run; it goes with them.
            run->end = {};
            if (finished)
                finished(end);
        });
    // The watch starts with the program, so one that never writes a line is ended as well.
    run->silence.start();
    // The Ender does not keep the run alive; calling it twice, or after the run is gone, does
    // nothing.
    return [weak = std::weak_ptr<Run>(run)] {
        const auto stopped = weak.lock();
        if (!stopped || stopped->endedFor || !stopped->end)
            return;
        stopped->endedFor = RunEnd::stopped;
        stopped->end();
    };
}

ProcessLauncher::Ender runCommand(ProcessLauncher *launcher, const QStringList &arguments,
                                  const QString &workingDirectory, const AppSettings &settings, QObject *context,
                                  std::function<void(RunEnd)> finished)
{
    return runCommand(launcher, arguments, workingDirectory, settings, context,
                      [](const QString &line) { Messages::instance().setText(line); }, std::move(finished));
}

QString endMessage(RunEnd end, const QString &workingDirectory, const AppSettings &settings)
{
    return endMessage(end, workingDirectory, settings, Messages::instance().text());
}

namespace {

// The flasher's last line goes into a sentence of ours, which ends it.
QString withoutFullStop(QString line)
{
    // "No reply." becomes "No reply", but an ellipsis stays, as in "Hard resetting via RTS
    // pin...".
    while (line.endsWith(QLatin1Char('.')) && !line.endsWith(QStringLiteral("...")))
        line.chop(1);
    return line;
}

} // namespace

QString endMessage(RunEnd end, const QString &workingDirectory, const AppSettings &settings, const QString &lastLine)
{
    switch (end) {
    case RunEnd::notFound:
        // Both values go in with one arg() call, so a "%1" within the folder's name is not taken
        // for a placeholder.
        return QStringLiteral("No firmware flasher found. Put \"%1\" in %2 or beside the program, or name its "
                              "place in the settings/flasherPath setting.")
            .arg(executableName, QDir::toNativeSeparators(workingDirectory));
    case RunEnd::notStarted:
        return QStringLiteral("The firmware flasher \"%1\" could not be started. Check that it is a program for "
                              "this computer and that you may run it.")
            .arg(executableName);
    case RunEnd::failed:
        return QStringLiteral("The firmware flasher ended with an error: %1. Check the cable and the port, then "
                              "try again; hold the board's BOOT button if it does not answer.")
            .arg(lastLine.isEmpty() ? QStringLiteral("no output") : withoutFullStop(lastLine));
    case RunEnd::silent:
        return QStringLiteral("The firmware flasher wrote nothing for %1 s and was ended (settings/flasherSilenceSeconds). "
                              "Check the cable and the port, then try again; hold the board's BOOT button if it does "
                              "not answer.")
            .arg(settings.flasherSilenceSeconds);
    case RunEnd::stopped:
        return stoppedMessage;
    // A good run has nothing to tell: the result is an empty string.
    case RunEnd::done:
        break;
    }
    return {};
}

} // namespace flasher
