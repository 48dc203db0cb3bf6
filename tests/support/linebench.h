#pragma once
#include "appsettings.h"
#include "fakepreferencestore.h"
#include "qtprocesslauncher.h"
#include "testpaths.h"
#include "testserialports.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QTemporaryDir>

// What the production line's tests stand on: a working directory of their own (where boards
// are recorded and the flasher is looked for), a station's preference store, fresh for each
// test (a board's restart after the flasher takes no time), the port list boards are plugged
// into, the real process launcher, and the flasher stand-in put where the program looks.
struct LineBench {
    // The adapter on most ESP32 boards.
    static constexpr UsbId cp2102{0x10c4, 0xea60};
    static inline const QString cp2102Name = QStringLiteral("CP2102 USB to UART Bridge (10c4:ea60)");

    QTemporaryDir workingDirectory;
    FakePreferenceStore prefs;
    TestSerialPorts ports;
    QtProcessLauncher processes;

    // Once, before the tests: into the working directory. The tiles give their names to the
    // accessibility layer only once it is active, as when a screen reader runs.
    bool enter()
    {
        QAccessible::setActive(true);
        return workingDirectory.isValid() && QDir::setCurrent(workingDirectory.path());
    }

    void reset()
    {
        prefs = FakePreferenceStore{};
        prefs.values.insert(settingskeys::flasherResetWaitMs, "50");
        ports.names = QStringList{};
        ports.usbIds.clear();
        ports.descriptions.clear();
    }

    void plugIn(const QString &port, UsbId adapter = cp2102, const QString &description = cp2102Name)
    {
        ports.usbIds.insert(port, adapter);
        ports.descriptions.insert(port, description);
        *ports.names << port;
    }

    // What a screen reader hears of an item.
    static QString spoken(QQuickItem *item, QAccessible::Text text = QAccessible::Name)
    {
        QAccessibleInterface *face = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
        return face ? face->text(text) : QString();
    }

    // `script` as the flasher "ved.oza" in the working directory.
    static bool placeFlasher(const QByteArray &script)
    {
        QFile file(QDir::current().filePath("ved.oza"));
        if (script.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(script) != script.size())
            return false;
        file.close();
        return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The stand-in, with `extra` lines after it (another file, the same flasher).
    static bool placeStandIn(const QByteArray &extra = {})
    {
        QFile standIn(testpaths::dataFile("../tools/standin-flasher.sh"));
        return standIn.open(QIODevice::ReadOnly) && placeFlasher(standIn.readAll() + extra);
    }
};
