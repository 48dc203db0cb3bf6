/*
 * Locates the flasher program, runs it through the launcher and publishes its output line by line
 * as the text of one shared Messages object. runCommand looks up the program itself but takes its
 * arguments ready made, in the form commandArguments builds. The outcome reaches the caller
 * through the finished callback, whose flag says whether the program started, not whether flashing
 * succeeded.
 */
#include "commands.h"

#include "flasheroutput.h"
#include "processlauncher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <memory>

namespace {
Q_LOGGING_CATEGORY(lcFlasher, "daz.flasher")
}

Messages &Messages::instance()
{
    static Messages messages;
    return messages;
}

void Messages::setText(const QString &text)
{
    // Equal text emits nothing, so a line repeated back to back signals once.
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
    // Order is priority: the working directory wins over the application's own, and the setting
    // comes last.
    QStringList candidates{QDir(workingDirectory).filePath(executableName),
                           QDir(QCoreApplication::applicationDirPath()).filePath(executableName)};
    // The setting may name a folder or the program itself; a path that is not an existing folder
    // is tried as the program.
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
                const QString &settingPath, QObject *context, std::function<void(bool started)> finished)
{
    const QString program = findExecutable(workingDirectory, settingPath);
    // Here finished runs before runCommand returns, so callers must be ready for it at once.
    if (!launcher || program.isEmpty()) {
        qCInfo(lcFlasher) << "no" << executableName << "found";
        if (finished)
            finished(false);
        return;
    }
    qCInfo(lcFlasher) << "starting" << program;
    // Both callbacks share this splitter and may run after this function has returned, hence the
    // shared pointer.
    auto splitter = std::make_shared<FlasherLineSplitter>();
    const auto show = [](const std::vector<std::string> &lines) {
        for (const std::string &line : lines)
            Messages::instance().setText(QString::fromStdString(line));
    };
    launcher->start(
        program, arguments, workingDirectory, context,
        [splitter, show](const QByteArray &chunk) { show(splitter->feed(std::string_view(chunk.constData(), chunk.size()))); },
        [splitter, show, finished](bool started) {
            // Lines the splitter still gives at the end are shown before the caller hears of it.
            show(splitter->finish());
            qCInfo(lcFlasher) << (started ? "flasher ended" : "flasher could not start");
            if (finished)
                finished(started);
        });
}

} // namespace flasher
