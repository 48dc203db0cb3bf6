// The firmware flasher: Upload Firmware, its output in the drawer, and the reconnect after
// the device restarts.
#include "configstate.h"

#include "commands.h"
#include "flasheroutput.h"
#include "porttexts.h"

#include <QDir>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>

namespace {
Q_LOGGING_CATEGORY(lcFlasherState, "daz.flasher", QtWarningMsg)  // off unless asked for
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
    // Without a flasher nothing would use the port: the link stays, and the run below only
    // explains what is missing.
    if (flasherFound())
        releasePortForFlasher();
    command(m_selectedPort, m_eraseFlash, m_selectedBaudRate);
}

bool ConfigState::flasherFound() const
{
    return m_services.processes && !flasher::findExecutable(QDir::currentPath(), m_settings.flasherPath).isEmpty();
}

// portOpen stays as it is, so the drawer still offers Disconnect and Refresh; the status
// row no longer claims a connection the program gave away.
void ConfigState::releasePortForFlasher()
{
    const bool held = linkOpen();
    dropLink();
    if (!held)
        return;
    m_portReleased = true;
    // Only the drawer's open port is the selected one; another was left open by a choice.
    m_releasedPort = m_portOpen ? m_selectedPort : QString();
    m_portStatus = porttext::releasedForFlasher;
    emit changed();
}

bool ConfigState::portReleasedForFlasher() const
{
    return m_portReleased && m_portOpen && !linkOpen();
}

bool ConfigState::flasherHasPort() const
{
    return m_flasherRuns > 0 || m_flasherReconnectPending;
}

bool ConfigState::tellFlasherHasPort()
{
    if (m_flasherRuns > 0) {
        emit notice(porttext::flasherHasPort);
        return true;
    }
    if (m_flasherReconnectPending) {
        emit notice(porttext::deviceRestarting);
        return true;
    }
    return false;
}

// Opening the port under the flasher would break its write; the link stays released.
bool ConfigState::connectUnlessFlasherHasPort()
{
    if (tellFlasherHasPort())
        return false;
    connectPort();
    return true;
}

void ConfigState::command(const QString &port, bool erase, const QString &baudRate)
{
    const QStringList arguments = flasher::commandArguments(port, erase, baudRate);
    qCInfo(lcFlasherState) << "flasher arguments" << arguments;
    setFlasherProgress(-1);
    ++m_flasherRuns;
    m_flasherPort = port;
    emit changed();
    const QString workingDirectory = QDir::currentPath();
    ProcessLauncher::Ender end =
        flasher::runCommand(m_services.processes, arguments, workingDirectory, m_settings, this,
                            [this, workingDirectory](flasher::RunEnd end) { flasherEnded(end, workingDirectory); });
    if (end && m_flasherRuns > 0)
        m_flasherEnders.push_back(std::move(end));
}

void ConfigState::endFlashers()
{
    // Each ender does nothing once its flasher has ended.
    const std::vector<ProcessLauncher::Ender> enders = m_flasherEnders;
    for (const ProcessLauncher::Ender &end : enders)
        end();
}

void ConfigState::flasherEnded(flasher::RunEnd end, const QString &workingDirectory)
{
    m_flasherRuns = std::max(0, m_flasherRuns - 1);
    // The bar goes with the run; a reset line that started the reconnect stays in charge.
    if (m_flasherRuns == 0) {
        setFlasherProgress(-1);
        m_flasherEnders.clear();
    }
    const bool ran = end != flasher::RunEnd::notFound && end != flasher::RunEnd::notStarted;
    if (!ran)
        takeBackPortFromFlasher();
    const QString message = flasher::endMessage(end, workingDirectory, m_settings);
    if (!message.isEmpty())
        emit errorDialog(message);
    emit changed();
    emit flasherFinished(ran);
}

// The flasher never touched the device: it is the one that answered before, so its identity
// stands while it answers on the port opened again.
void ConfigState::takeBackPortFromFlasher()
{
    if (m_flasherRuns > 0 || m_flasherReconnectPending || !portReleasedForFlasher()
        || m_releasedPort != m_selectedPort)
        return;
    const bool deviceConnected = m_deviceConnected;
    const QString deviceid = m_deviceid;
    const QString macaddress = m_macaddress;
    const QString devicekey = m_devicekey;
    connectPort();
    if (!linkOpen())
        return;
    m_deviceConnected = deviceConnected;
    m_deviceid = deviceid;
    m_macaddress = macaddress;
    m_devicekey = devicekey;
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
