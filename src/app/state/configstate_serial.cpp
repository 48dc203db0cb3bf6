// The main screen's device link: its part is heard here, and the screen's operations on
// the link forward to it.
#include "configstate.h"

#include "chiptexts.h"
#include "flashsequence.h"
#include "linetexts.h"
#include "pinanalysis.h"
#include "porttexts.h"
#include "uploadtexts.h"

void ConfigState::connectParts()
{
    connect(m_deviceLink, &DeviceLink::notice, this, &ConfigState::notice);
    // A part's change redraws only what binds to that field of the part.
    connect(m_deviceLink, &DeviceLink::identityChanged, this, &ConfigState::linkIdentityChanged);
    connect(m_deviceLink, &DeviceLink::portsChanged, this, &ConfigState::linkPortsChanged);
    connect(m_deviceLink, &DeviceLink::portStateChanged, this, &ConfigState::linkPortStateChanged);
    connect(m_deviceLink, &DeviceLink::autoConnectChanged, this, &ConfigState::autoConnectChanged);
    connect(m_flasher, &Flasher::textChanged, this, &ConfigState::flasherTextChanged);
    connect(m_flasher, &Flasher::progressChanged, this, &ConfigState::flasherProgressChanged);
    connect(m_flasher, &Flasher::runningChanged, this, &ConfigState::flasherRunningChanged);
    connect(m_flasher, &Flasher::optionsChanged, this, &ConfigState::flasherOptionsChanged);
    // An answer of an upload to the device on the old link cannot complete one on this one.
    connect(m_deviceLink, &DeviceLink::connecting, m_upload, &Upload::forgetAnswers);
    connect(m_deviceLink, &DeviceLink::chipChanged, this, &ConfigState::chipChanged);
    connect(m_deviceLink, &DeviceLink::keyReplyTaken, this, [this] {
        endUndoUnlessSameDevice();
        emit keyReplyTaken();
    });
    // The upload takes a "configdone" only once it has sent a configuration.
    connect(m_deviceLink, &DeviceLink::configDoneReceived, m_upload, &Upload::deviceConfigDone);
    connect(m_deviceLink, &DeviceLink::linkClosed, this, &ConfigState::linkClosed);
    connect(m_deviceLink, &DeviceLink::disconnected, this, &ConfigState::linkDisconnected);
    m_deviceLink->setPortGuard([this] { return flasherHasPortNotice(); });
    m_deviceLink->setBusyCheck([this] { return linkBusyWith(); });
    connectFlasher();
}

void ConfigState::chipChanged(const QString &before)
{
    refreshPinWarnings(); // the risky pins are the chip's
    // A list made on another chip may use pins this board does not have.
    if (const std::size_t lacking = itemsUsingAbsentPins(m_data, ctype().toStdString()))
        emit notice(chiptext::pinsTheChipLacks(static_cast<qsizetype>(lacking), before, ctype()));
}

// An upload still waiting for the device's answer will never get it, so its overlay goes.
// The item list is not touched.
void ConfigState::linkDisconnected()
{
    if (loadingShown()) {
        closeLoadingOverlay();
        emit errorDialog(uploadtext::deviceNotConnected);
    }
}

QString ConfigState::linkBusyWith() const
{
    // A pending answer completes with the identity on screen: another device's would be
    // recorded under this upload.
    if (loadingShown() || m_upload->requestPending())
        return porttext::uploadRuns;
    if (flasherHasPort())
        return porttext::firmwareIsWritten;
    // The boards of a batch are the line's.
    if (m_listLocked)
        return linetext::lineRuns;
    return {};
}

void ConfigState::initSerial()
{
    m_flasher->followMessages(true);
    _getPortsAndOpen();
}

void ConfigState::disposeSerial()
{
    m_flasher->followMessages(false);
    m_deviceLink->dispose();
}

void ConfigState::_getPortsAndOpen()
{
    m_deviceLink->listPorts();
}

void ConfigState::choosePort(const QString &name)
{
    m_deviceLink->choosePort(name);
}

void ConfigState::connectPort()
{
    m_deviceLink->connectPort();
}

bool ConfigState::connectUnlessFlasherHasPort()
{
    return m_deviceLink->connectUnlessPortTaken();
}

void ConfigState::closePort()
{
    m_deviceLink->closePort();
}

bool ConfigState::linkOpen() const
{
    return m_deviceLink->linkOpen();
}

void ConfigState::send(const QString &text)
{
    m_deviceLink->send(text);
}

void ConfigState::refresh()
{
    m_deviceLink->refresh();
}

void ConfigState::refreshPressed()
{
    m_deviceLink->refreshPressed();
}

void ConfigState::receiveChunk(const QByteArray &block)
{
    m_deviceLink->receiveChunk(block);
}

const RxAssembler &ConfigState::rxState() const
{
    return m_deviceLink->rxState();
}
