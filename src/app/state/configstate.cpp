#include "configstate.h"
#include "flashsequence.h"
#include "registryrecorder.h"

#include "preferencekeys.h"
#include "preferencestore.h"

#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>

namespace {
QPointer<ConfigState> s_instance;
}

ConfigState::ConfigState(PlatformServices services, QObject *parent)
    : QObject(parent), m_services(services), m_settings(AppSettings::load(services.preferences)),
      m_deviceLink(new DeviceLink(services, m_settings, this)),
      m_flasher(new Flasher(services, m_settings, Flasher::Output::messages, this)),
      m_flashSequence(new FlashSequence(*m_deviceLink, *m_flasher, m_settings, this)),
      m_itemModel(new ItemListModel(this))
{
    connectParts();
}

ConfigState::~ConfigState() = default;

ConfigState *ConfigState::create(QQmlEngine *, QJSEngine *)
{
    Q_ASSERT(s_instance);
    QJSEngine::setObjectOwnership(s_instance, QJSEngine::CppOwnership);
    return s_instance;
}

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
void ConfigState::initLinksAfterFirstFrame(QQuickWindow *window)
{
    auto *once = new QObject(this);
    const auto start = [this, once] {
        if (m_linksStarted)
            return;
        m_linksStarted = true;
        once->deleteLater();
        initSerial();
        restoreCredentials();
        // Records an earlier session could not send go now.
        syncSharedRegistry();
        emit changed();
    };
    if (window)
        connect(window, &QQuickWindow::frameSwapped, once, start, Qt::QueuedConnection);
    QTimer::singleShot(500, once, start);
}

void ConfigState::dispose()
{
    flushDetailsSave();
    // A device that completed while another program held data.json is still recorded.
    if (m_registryRecorder)
        m_registryRecorder->finishBeforeClosing(5000);
    disposeSerial();
}
