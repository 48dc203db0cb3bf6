#pragma once
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class ProcessLauncher;

// The flasher's latest output line, or "Ready For Config" after the device restarted.
// One for the whole program; observers are told only when the text really changes.
class Messages : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
public:
    static Messages &instance();

    QString text() const { return m_text; }
    void setText(const QString &text);

signals:
    void textChanged(const QString &text);

private:
    QString m_text;
};

namespace flasher {

// The flasher executable, looked for in this order: the working directory, the program's
// own folder, then the installation setting (a folder or the file itself).
inline const QString executableName = QStringLiteral("ved.oza");
// The line the flasher prints when it restarts the device through RTS.
inline const QString resetLine = QStringLiteral("Hard resetting via RTS pin...");
inline const QString readyText = QStringLiteral("Ready For Config");

QStringList commandArguments(const QString &port, bool erase, const QString &baudRate);
// "" when there is no flasher.
QString findExecutable(const QString &workingDirectory, const QString &settingPath);

// How a flasher run ended.
enum class RunEnd { notFound, notStarted, failed, done };

// Starts the flasher; each UTF-8 output line goes to `line`. Nothing runs when the flasher
// is missing. `finished` runs once when it has ended.
using LineHandler = std::function<void(const QString &line)>;
void runCommand(ProcessLauncher *launcher, const QStringList &arguments, const QString &workingDirectory,
                const QString &settingPath, QObject *context, LineHandler line, std::function<void(RunEnd)> finished);
// The same, each line becoming the text of Messages (the drawer's single flasher).
void runCommand(ProcessLauncher *launcher, const QStringList &arguments, const QString &workingDirectory,
                const QString &settingPath, QObject *context, std::function<void(RunEnd)> finished);

// What the user is told when a run did not end well, with what to do about it; a failed run
// quotes `lastLine`, the flasher's last output line.
QString endMessage(RunEnd end, const QString &workingDirectory, const QString &lastLine);
// The same, quoting the text of Messages.
QString endMessage(RunEnd end, const QString &workingDirectory);

} // namespace flasher
