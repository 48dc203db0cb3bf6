#pragma once
#include "processlauncher.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

struct AppSettings;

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
// A flasher ended from outside (the program was interrupted) may have left the board half
// written.
inline const QString stoppedMessage =
    QStringLiteral("The firmware flasher was ended before it had finished: flash the board again before it is used.");

QStringList commandArguments(const QString &port, bool erase, const QString &baudRate);
// "" when there is no flasher.
QString findExecutable(const QString &workingDirectory, const QString &settingPath);

// How a flasher run ended: `silent` when it wrote no line for the settings' silence bound and
// was ended for it, `stopped` when it was ended through the run's Ender.
enum class RunEnd { notFound, notStarted, failed, done, silent, stopped };

// Starts the flasher found with `settings`; each UTF-8 output line goes to `line`. Nothing
// runs when the flasher is missing. `finished` runs once when it has ended. A flasher that
// writes no line for settings.flasherSilenceSeconds (an endless line counts as none) is
// ended. Returns what ends it before it ends by itself (nothing when none was started).
using LineHandler = std::function<void(const QString &line)>;
ProcessLauncher::Ender runCommand(ProcessLauncher *launcher, const QStringList &arguments,
                                  const QString &workingDirectory, const AppSettings &settings, QObject *context,
                                  LineHandler line, std::function<void(RunEnd)> finished);
// The same, each line becoming the text of Messages (the drawer's single flasher).
ProcessLauncher::Ender runCommand(ProcessLauncher *launcher, const QStringList &arguments,
                                  const QString &workingDirectory, const AppSettings &settings, QObject *context,
                                  std::function<void(RunEnd)> finished);

// What the user is told when a run did not end well, with what to do about it; a failed run
// quotes `lastLine`, the flasher's last output line.
QString endMessage(RunEnd end, const QString &workingDirectory, const AppSettings &settings, const QString &lastLine);
// The same, quoting the text of Messages.
QString endMessage(RunEnd end, const QString &workingDirectory, const AppSettings &settings);

} // namespace flasher
