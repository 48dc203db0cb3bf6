#include "configstate.h"
#include "flashsequence.h"

#include "preferencekeys.h"
#include "preferencestore.h"

#include <QPointer>
#include <QTimer>

namespace {
QPointer<ConfigState> s_instance;
}

ConfigState::ConfigState(PlatformServices services, QObject *parent)
    : QObject(parent), m_services(services), m_settings(AppSettings::load(services.preferences)),
      m_deviceLink(new DeviceLink(services, m_settings, this)),
      m_flasher(new Flasher(services, m_settings, Flasher::Output::messages, this)),
      m_flashSequence(new FlashSequence(*m_deviceLink, *m_flasher, m_settings, this)),
      m_itemModel(new ItemListModel(this)), m_upload(makeUpload())
{
    makeParts();
    connectParts();
}

ConfigState::~ConfigState() = default;

void ConfigState::setInstance(ConfigState *state)
{
    s_instance = state;
}

ConfigState *ConfigState::instance()
{
    return s_instance;
}

QVariantList ConfigState::items() const
{
    return m_itemModel->items();
}

void ConfigState::initState()
{
    m_linksStarted = true;
    emit linksStartedChanged();
    initSerial();
    _loadPreferences();
    syncSharedRegistry();
}

void ConfigState::initWork()
{
    loadSavedWork();
}

// Listing the ports and opening the credential store (which loads its library and reaches
// the session bus) take longer than drawing the restored list.
void ConfigState::initLinksAfterFirstFrame(QObject *window)
{
    auto *once = new QObject(this);
    const auto start = [this, once] {
        if (m_linksStarted)
            return;
        m_linksStarted = true;
        once->deleteLater();
        initSerial();
        m_savedWork->restoreCredentials();
        // Records an earlier session could not send go now.
        syncSharedRegistry();
        emit linksStartedChanged();
    };
    // The window's signal is connected by name, to a timer's start: the engine does not link
    // the graphics stack the window belongs to. The frame may be swapped on a render thread.
    if (window && window->metaObject()->indexOfSignal("frameSwapped()") >= 0) {
        auto *afterFrame = new QTimer(once);
        afterFrame->setSingleShot(true);
        connect(afterFrame, &QTimer::timeout, once, start);
        connect(window, SIGNAL(frameSwapped()), afterFrame, SLOT(start()), Qt::QueuedConnection);
    }
    QTimer::singleShot(500, once, start);
}

void ConfigState::dispose()
{
    m_savedWork->flushSave();
    // A device that completed while another program held data.json is still recorded.
    m_upload->finishRecordingBeforeClosing(5000);
    disposeSerial();
}
