// The firmware flasher: Upload Firmware, its output in the drawer, and the reconnect after
// the device restarts.
#include "configstate.h"

#include "commands.h"
#include "flasheroutput.h"

#include <QDir>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>

namespace {
Q_LOGGING_CATEGORY(lcFlasherState, "daz.flasher")
}

QString ConfigState::flasherText() const
{
    return Messages::instance().text();
}

int ConfigState::flasherProgress() const
{
    return m_flasherProgress;
}

bool ConfigState::flasherRunning() const
{
    return m_flasherRuns > 0;
}

void ConfigState::setFlasherProgress(int progress)
{
    m_flasherProgress = progress;
}

void ConfigState::uploadFirmware()
{
    if (m_selectedPort.isEmpty())
        return;
    // The flasher needs the port to itself. portOpen stays as it is, so the drawer still
    // offers Disconnect while the flasher runs.
    dropLink();
    command(m_selectedPort, m_eraseFlash, m_selectedBaudRate);
}

void ConfigState::command(const QString &port, bool erase, const QString &baudRate)
{
    const QStringList arguments = flasher::commandArguments(port, erase, baudRate);
    qCInfo(lcFlasherState) << "flasher arguments" << arguments;
    setFlasherProgress(-1);
    emit changed();
    ++m_flasherRuns;
    const QString workingDirectory = QDir::currentPath();
    flasher::runCommand(m_services.processes, arguments, workingDirectory, m_settings.flasherPath, this,
                        [this, workingDirectory](flasher::RunEnd end) { flasherEnded(end, workingDirectory); });
}

void ConfigState::flasherEnded(flasher::RunEnd end, const QString &workingDirectory)
{
    m_flasherRuns = std::max(0, m_flasherRuns - 1);
    // The bar goes with the run; a reset line that started the reconnect stays in charge.
    if (m_flasherRuns == 0)
        setFlasherProgress(-1);
    const QString message = flasher::endMessage(end, workingDirectory);
    if (!message.isEmpty())
        emit errorDialog(message);
    emit changed();
    emit flasherFinished(end != flasher::RunEnd::notFound && end != flasher::RunEnd::notStarted);
}

void ConfigState::newdata()
{
    const QString text = Messages::instance().text();
    if (text == flasher::resetLine) {
        setFlasherProgress(-1);
        // The device restarts into its firmware; give it time before asking for its key.
        m_flasherReconnectPending = true;
        QTimer::singleShot(m_settings.flasherResetWaitMs, this, [this] {
            m_flasherReconnectPending = false;
            Messages::instance().setText(flasher::readyText);
            connectPort();
        });
    } else if (text == flasher::readyText) {
        setFlasherProgress(-1);
    } else if (const std::optional<int> progress = ::flasherProgress(text.toStdString())) {
        setFlasherProgress(*progress);
    }
    emit changed();
}
