/*
 * Creates the screen state with its settings, hands the same instance to QML and C++, and starts
 * and ends its serial and saved-data work. setInstance must run before QML asks create for the
 * singleton.
 */
#include "configstate.h"

#include <QPointer>
#include <QQmlEngine>

namespace {
// Becomes null by itself when the state is destroyed.
QPointer<ConfigState> s_instance;
}

ConfigState::ConfigState(PlatformServices services, QObject *parent)
    : QObject(parent), m_services(services), m_settings(AppSettings::load(services.preferences))
{
}

ConfigState::~ConfigState() = default;

ConfigState *ConfigState::create(QQmlEngine *, QJSEngine *)
{
    Q_ASSERT(s_instance);
    // Without this the QML engine could delete an object it did not create.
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
    QVariantList list;
    list.reserve(static_cast<qsizetype>(m_data.size()));
    for (const ConfigItem &item : m_data) {
        QVariantMap map;
        // The map sorts by key, so member order is lost here.
        for (const auto &[key, value] : item.members())
            map.insert(QString::fromStdString(key), QString::fromStdString(value));
        list.append(map);
    }
    return list;
}

void ConfigState::initState()
{
    initSerial();
    _loadPreferences();
}

void ConfigState::dispose()
{
    flushDetailsSave();
    disposeSerial();
}
