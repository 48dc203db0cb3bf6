#pragma once
#include "devicesimulator.h"
#include "fakepreferencestore.h"
#include "mainscene.h"
#include "qtprocesslauncher.h"
#include "testserialports.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

// The real scene with two simulated boards on pseudo-terminals, the ports and preferences
// under the test's control and real processes: what the link tests of the drawer and of the
// automatic connect share. A test class derives from it next to QObject.
class TwoBoardScene
{
protected:
    QTemporaryDir m_workingDirectory;
    FakePreferenceStore m_prefs;
    TestSerialPorts m_ports;
    QtProcessLauncher m_processes;
    std::unique_ptr<DeviceSimulator> m_first;
    std::unique_ptr<DeviceSimulator> m_second;
    std::unique_ptr<MainScene> m_scene;

    MainScene &scene() { return *m_scene; }
    ConfigState &state() { return m_scene->state(); }
    QString text(const QString &name);

    // A completed upload records the device in the working directory: a fresh one per test
    // class. False if it could not be made.
    bool enterWorkingDirectory();
    // Loads the scene over the test's adapters; false when the window did not show.
    bool startScene();
    // Fresh preferences, no port opened yet, and both boards started; false with `error`
    // when a board could not start.
    bool startBoards(QString *error);
    // Ends the scene and both boards, and clears the device messages.
    void stopAll();
};
