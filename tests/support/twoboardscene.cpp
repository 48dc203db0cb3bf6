/*
 * Sets up and ends a scene with two simulated boards. The scene gets pointers to the fixture's
 * preferences, ports and launcher, so it must end before they do.
 */
#include "twoboardscene.h"

#include "commands.h"

#include <QDir>
#include <QQuickItem>

namespace {

SimulatedDevice boardNamed(const QString &id, const QString &mac)
{
    SimulatedDevice device;
    device.id = id;
    device.mac = mac;
    return device;
}

} // namespace

QString TwoBoardScene::text(const QString &name)
{
    return scene().item(name)->property("text").toString();
}

bool TwoBoardScene::enterWorkingDirectory()
{
    return m_workingDirectory.isValid() && QDir::setCurrent(m_workingDirectory.path());
}

bool TwoBoardScene::startScene()
{
    PlatformServices services;
    services.preferences = &m_prefs;
    services.serial = &m_ports;
    services.processes = &m_processes;
    m_scene = std::make_unique<MainScene>(services);
    return scene().ready();
}

bool TwoBoardScene::startBoards(QString *error)
{
    m_prefs = FakePreferenceStore{};
    m_ports.opened = 0;
    m_first = std::make_unique<DeviceSimulator>(boardNamed("1937840", "24:0A:C4:1D:7E:50"));
    m_second = std::make_unique<DeviceSimulator>(boardNamed("5550123", "24:0A:C4:99:00:11"));
    // The second board starts only if the first did, so `error` tells of the first failure.
    return m_first->start(error) && m_second->start(error);
}

void TwoBoardScene::stopAll()
{
    // The scene goes first, so that it is not left running against boards that have ended. The
    // message text is shared by the whole program and would otherwise reach the next test.
    m_scene.reset();
    m_first.reset();
    m_second.reset();
    Messages::instance().setText(QString());
}
