#pragma once
#include "appsettings.h"
#include "commands.h"
#include "platformservices.h"

#include <QObject>
#include <QString>

#include <vector>

// The firmware flasher of one owner: its runs, their output and progress, and the options
// they are started with. The main screen's flasher shows its output as the program-wide
// Messages text; any other keeps its own.
class Flasher : public QObject
{
    Q_OBJECT
    // The flasher's latest output line and its write progress (0 to 100, -1 = none).
    Q_PROPERTY(QString flasherText READ flasherText NOTIFY textChanged)
    Q_PROPERTY(int flasherProgress READ flasherProgress NOTIFY progressChanged)
    // A flasher is writing the board: stopping it now would leave the board unusable.
    Q_PROPERTY(bool flasherRunning READ flasherRunning NOTIFY runningChanged)
    // The flasher writes the board or the device restarts after it: the port is not the
    // owner's link's.
    Q_PROPERTY(bool flasherHasPort READ flasherHasPort NOTIFY runningChanged)
    Q_PROPERTY(bool eraseFlash READ eraseFlash NOTIFY optionsChanged)
    Q_PROPERTY(QString selectedBaudRate READ selectedBaudRate NOTIFY optionsChanged)

public:
    enum class Output { own, messages };
    Flasher(PlatformServices services, const AppSettings &settings, Output output, QObject *parent = nullptr);
    ~Flasher() override;

    QString flasherText() const;
    int flasherProgress() const { return m_progress; }
    bool flasherRunning() const { return m_runs > 0; }
    bool flasherHasPort() const { return m_runs > 0 || m_deviceRestarting; }
    bool eraseFlash() const { return m_eraseFlash; }
    QString selectedBaudRate() const { return m_baudRate; }
    void setEraseFlash(bool erase);
    void setSelectedBaudRate(const QString &rate);

    // "ved.oza" is there to be started.
    bool found() const;
    // Starts a run on `port`; `finished` follows when it has ended (also when none started).
    void run(const QString &port, bool erase, const QString &baudRate);
    // Ends every run still going now (the program is being interrupted); `finished` follows
    // once each has ended.
    void endFlashers();
    // The port of the latest run.
    QString port() const { return m_port; }
    // The device restarts after the reset line: the port stays the flasher's until then.
    bool deviceRestarting() const { return m_deviceRestarting; }
    void setDeviceRestarting(bool restarting);
    // A flasher whose output is the Messages text takes each change of it as its own output
    // while it follows it (the screen that shows it is up).
    void followMessages(bool on);
    // Replaces the shown text (the ready text after the restart).
    void setText(const QString &text);
    // The run started: the flasher was there and could be started.
    static bool ran(flasher::RunEnd end) { return end != flasher::RunEnd::notFound && end != flasher::RunEnd::notStarted; }
    // What the user is told of a run that did not end well ("" when it did).
    QString endMessage(flasher::RunEnd end) const;

signals:
    void textChanged();
    void progressChanged();
    void runningChanged();
    void optionsChanged();
    // Every line a run of a flasher with its own output writes, repeated ones too.
    void lineWritten(const QString &line);
    // The flasher restarted the device through its reset line.
    void deviceReset();
    // A run ended; `end` says how.
    void finished(flasher::RunEnd end);

private:
    // Every new text: the reset line, the ready text or a progress figure.
    void textTaken(const QString &text);
    void setProgress(int progress);
    void runEnded(flasher::RunEnd end);

    PlatformServices m_services;
    AppSettings m_settings;
    Output m_output;
    QString m_text;
    QString m_workingDirectory;
    int m_progress = -1;
    int m_runs = 0;
    bool m_deviceRestarting = false;
    bool m_eraseFlash = false;
    QString m_baudRate = QStringLiteral("115200");
    QString m_port;
    QMetaObject::Connection m_messagesObserver;
    // What ends each run still going.
    std::vector<ProcessLauncher::Ender> m_enders;
};
