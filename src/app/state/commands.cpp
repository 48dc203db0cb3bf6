#include "commands.h"

#include "flasheroutput.h"
#include "processlauncher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <memory>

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

QString findExecutable(const QString &workingDirectory, const QString &settingPath)
{
    QStringList candidates{QDir(workingDirectory).filePath(executableName),
                           QDir(QCoreApplication::applicationDirPath()).filePath(executableName)};
    if (!settingPath.isEmpty())
        candidates << (QFileInfo(settingPath).isDir() ? QDir(settingPath).filePath(executableName) : settingPath);
    for (const QString &candidate : candidates) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable())
            return info.absoluteFilePath();
    }
    return {};
}

void runCommand(ProcessLauncher *launcher, const QStringList &arguments, const QString &workingDirectory,
                const QString &settingPath, QObject *context, LineHandler line, std::function<void(RunEnd)> finished)
{
    const QString program = findExecutable(workingDirectory, settingPath);
    if (!launcher || program.isEmpty()) {
        qCInfo(lcFlasher) << "no" << executableName << "found";
        if (finished)
            finished(RunEnd::notFound);
        return;
    }
    qCInfo(lcFlasher) << "starting" << program;
    auto splitter = std::make_shared<FlasherLineSplitter>();
    const auto show = [line](const std::vector<std::string> &lines) {
        for (const std::string &text : lines)
            if (line)
                line(QString::fromStdString(text));
    };
    launcher->start(
        program, arguments, workingDirectory, context,
        [splitter, show](const QByteArray &chunk) { show(splitter->feed(std::string_view(chunk.constData(), chunk.size()))); },
        [splitter, show, finished](bool started, bool succeeded) {
            show(splitter->finish());
            qCInfo(lcFlasher) << (!started ? "flasher could not start" : succeeded ? "flasher ended" : "flasher failed");
            if (finished)
                finished(!started ? RunEnd::notStarted : succeeded ? RunEnd::done : RunEnd::failed);
        });
}

void runCommand(ProcessLauncher *launcher, const QStringList &arguments, const QString &workingDirectory,
                const QString &settingPath, QObject *context, std::function<void(RunEnd)> finished)
{
    runCommand(launcher, arguments, workingDirectory, settingPath, context,
               [](const QString &line) { Messages::instance().setText(line); }, std::move(finished));
}

QString endMessage(RunEnd end, const QString &workingDirectory)
{
    return endMessage(end, workingDirectory, Messages::instance().text());
}

QString endMessage(RunEnd end, const QString &workingDirectory, const QString &lastLine)
{
    switch (end) {
    case RunEnd::notFound:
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
            .arg(lastLine.isEmpty() ? QStringLiteral("no output") : lastLine);
    case RunEnd::done:
        break;
    }
    return {};
}

} // namespace flasher
