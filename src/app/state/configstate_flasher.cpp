// The main screen's firmware flasher: Upload Firmware runs the flash-restart-reconnect on
// the screen's own link; the flasher's end is told as the error dialog.
#include "configstate.h"

#include "flashsequence.h"
#include "porttexts.h"

void ConfigState::connectFlasher()
{
    // After the sequence has taken the port back from a flasher that never ran.
    connect(m_flasher, &Flasher::finished, this, [this](flasher::RunEnd end) {
        const bool ran = Flasher::ran(end);
        const QString message = m_flasher->endMessage(end);
        if (!message.isEmpty())
            emit errorDialog(message);
        emit flasherFinished(ran);
    });
}

QString ConfigState::flasherText() const
{
    return m_flasher->flasherText();
}

int ConfigState::flasherProgress() const
{
    return m_flasher->flasherProgress();
}

bool ConfigState::flasherRunning() const
{
    return m_flasher->flasherRunning();
}

bool ConfigState::flasherHasPort() const
{
    return m_flasher->flasherHasPort();
}

QString ConfigState::flasherHasPortNotice() const
{
    if (m_flasher->flasherRunning())
        return porttext::flasherHasPort;
    if (m_flasher->deviceRestarting())
        return porttext::deviceRestarting;
    return {};
}

void ConfigState::uploadFirmware()
{
    if (selectedPort().isEmpty())
        return;
    m_flashSequence->start(selectedPort(), eraseFlash(), selectedBaudRate());
}

void ConfigState::command(const QString &port, bool erase, const QString &baudRate)
{
    m_flasher->run(port, erase, baudRate);
}

void ConfigState::endFlashers()
{
    m_flasher->endFlashers();
}
