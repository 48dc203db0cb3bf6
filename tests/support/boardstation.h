#pragma once
// A production station for tests of board passes: simulated devices on pseudo-terminals, the
// real process launcher and serial ports, a short restart wait, and the working directory
// (data.json, the flasher, the station log) in a temporary folder.
#include "appsettings.h"
#include "configitem.h"
#include "devicesimulator.h"
#include "fakepreferencestore.h"
#include "itemsjson.h"
#include "commands.h"
#include "qtprocesslauncher.h"
#include "stationbatch.h"
#include "testpaths.h"
#include "testserialports.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <vector>

struct BoardStation {
    QTemporaryDir dir;
    QString previousDir = QDir::currentPath();
    FakePreferenceStore preferences;
    QtProcessLauncher processes;
    TestSerialPorts ports;
    std::vector<std::unique_ptr<DeviceSimulator>> devices;
    std::unique_ptr<StationBatch> batch;

    BoardStation()
    {
        Messages::instance().setText(QString());
        QDir::setCurrent(dir.path());
        preferences.values.insert(settingskeys::flasherResetWaitMs, "50");
        PlatformServices services;
        services.preferences = &preferences;
        services.processes = &processes;
        services.serial = &ports;
        batch = std::make_unique<StationBatch>(services);
        batch->setLogPath(dir.filePath("station-log.csv"));
    }
    ~BoardStation()
    {
        batch.reset();
        QDir::setCurrent(previousDir);
    }
    // A board answering with `device`'s id and MAC on a pass of its own; listed, with its
    // USB adapter when `adapter` is given.
    BoardPass *board(const SimulatedDevice &device, std::optional<UsbId> adapter = std::nullopt)
    {
        devices.push_back(std::make_unique<DeviceSimulator>(device));
        if (!devices.back()->start())
            return nullptr;
        const QString port = devices.back()->portPath();
        if (adapter) {
            ports.names->append(port);
            ports.usbIds.insert(port, *adapter);
        }
        return batch->addPort(port);
    }
    BoardPass *board(const QString &id)
    {
        SimulatedDevice device;
        device.id = id;
        return board(device);
    }
    bool flasher(const QByteArray &script)
    {
        QFile file(dir.filePath("ved.oza"));
        if (!file.open(QIODevice::WriteOnly) || file.write(script) != script.size())
            return false;
        file.close();
        return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QByteArray standIn() const
    {
        QFile file(testpaths::dataFile("../tools/standin-flasher.sh"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Offline, a short wait for the device, the sample items.
    StationWork work(bool flash) const
    {
        StationWork work;
        work.items = sampleItems();
        work.online = false;
        work.flash = flash;
        work.timeoutSeconds = 5;
        return work;
    }
    QByteArray file(const QString &name) const
    {
        QFile file(dir.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static ItemList sampleItems()
    {
        QFile file(testpaths::dataFile("upload/items.json"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return itemsFromJsonText(file.readAll().toStdString()).value_or(ItemList{});
    }
};
