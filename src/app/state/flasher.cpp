// The firmware flasher's runs and what their output tells: progress and the device's reset.
#include "flasher.h"

#include "flasheroutput.h"

#include <QDir>
#include <QLoggingCategory>

#include <algorithm>

namespace {
Q_LOGGING_CATEGORY(lcFlasherState, "daz.flasher", QtWarningMsg)  // off unless asked for
}

Flasher::Flasher(PlatformServices services, const AppSettings &settings, Output output, QObject *parent)
    : QObject(parent), m_services(services), m_settings(settings), m_output(output)
{
}

void Flasher::followMessages(bool on)
{
    QObject::disconnect(m_messagesObserver);
    // Whoever sets the program's text (a test, the restart's ready text) speaks for this flasher.
    if (on && m_output == Output::messages)
        m_messagesObserver = connect(&Messages::instance(), &Messages::textChanged, this, &Flasher::textTaken);
}

Flasher::~Flasher() = default;

QString Flasher::flasherText() const
{
    return m_output == Output::messages ? Messages::instance().text() : m_text;
}

void Flasher::setText(const QString &text)
{
    if (m_output == Output::messages)
        return Messages::instance().setText(text);
    // As the Messages text: a line repeated is no news (a second reset line is not a second
    // restart).
    if (text == m_text)
        return;
    m_text = text;
    textTaken(text);
}

void Flasher::setEraseFlash(bool erase)
{
    m_eraseFlash = erase;
    emit optionsChanged();
}

void Flasher::setSelectedBaudRate(const QString &rate)
{
    m_baudRate = rate;
    emit optionsChanged();
}

bool Flasher::found() const
{
    return m_services.processes && !flasher::findExecutable(QDir::currentPath(), m_settings.flasherPath).isEmpty();
}

void Flasher::setProgress(int progress)
{
    if (progress == m_progress)
        return;
    m_progress = progress;
    emit progressChanged();
}

void Flasher::setDeviceRestarting(bool restarting)
{
    if (restarting == m_deviceRestarting)
        return;
    m_deviceRestarting = restarting;
    emit runningChanged();
}

void Flasher::textTaken(const QString &text)
{
    if (text == flasher::resetLine) {
        setProgress(-1);
        emit textChanged();
        emit deviceReset();
        return;
    }
    if (text == flasher::readyText)
        setProgress(-1);
    else if (const std::optional<int> progress = ::flasherProgress(text.toStdString()))
        setProgress(*progress);
    emit textChanged();
}

void Flasher::run(const QString &port, bool erase, const QString &baudRate)
{
    const QStringList arguments = flasher::commandArguments(port, erase, baudRate);
    qCInfo(lcFlasherState) << "flasher arguments" << arguments;
    setProgress(-1);
    ++m_runs;
    m_port = port;
    emit runningChanged();
    m_workingDirectory = QDir::currentPath();
    const auto ended = [this](flasher::RunEnd end) { runEnded(end); };
    ProcessLauncher::Ender end =
        m_output == Output::messages
            ? flasher::runCommand(m_services.processes, arguments, m_workingDirectory, m_settings, this, ended)
            : flasher::runCommand(m_services.processes, arguments, m_workingDirectory, m_settings, this,
                                  [this](const QString &line) {
                                      emit lineWritten(line);
                                      setText(line);
                                  },
                                  ended);
    if (end && m_runs > 0)
        m_enders.push_back(std::move(end));
}

void Flasher::endFlashers()
{
    // Each ender does nothing once its flasher has ended.
    const std::vector<ProcessLauncher::Ender> enders = m_enders;
    for (const ProcessLauncher::Ender &end : enders)
        end();
}

void Flasher::runEnded(flasher::RunEnd end)
{
    m_runs = std::max(0, m_runs - 1);
    // The bar goes with the run; a reset line that started the reconnect stays in charge.
    if (m_runs == 0) {
        setProgress(-1);
        m_enders.clear();
    }
    emit runningChanged();
    emit finished(end);
}

QString Flasher::endMessage(flasher::RunEnd end) const
{
    return m_output == Output::messages ? flasher::endMessage(end, m_workingDirectory, m_settings)
                                        : flasher::endMessage(end, m_workingDirectory, m_settings, m_text);
}
