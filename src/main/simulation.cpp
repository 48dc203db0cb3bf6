#include "simulation.h"

#include "appsettings.h"
#include "commands.h"
#include "preferencestore.h"
#include "simulatedports.h"
#include "standinflasher.h"

#include <QDir>
#include <QFile>
#include <QHash>

// The user's preference store, with a few settings answered here instead: writes go to the
// store as they are.
class SettingsOverlay : public PreferenceStore
{
public:
    explicit SettingsOverlay(PreferenceStore *store) : m_store(store) {}

    QHash<QString, QString> answered;

    // An entry in answered wins even when its text is empty, so the store's value stays hidden. A
    // value written for such a key reaches the store, yet reading it here still gives the answer.
    std::optional<QString> value(const QString &key) const override
    {
        if (const auto here = answered.constFind(key); here != answered.constEnd())
            return *here;
        return m_store ? m_store->value(key) : std::nullopt;
    }
    bool setValue(const QString &key, const QString &value) override
    {
        return m_store && m_store->setValue(key, value);
    }
    void remove(const QString &key) override
    {
        if (m_store)
            m_store->remove(key);
    }

private:
    PreferenceStore *m_store;
};

namespace {
const QByteArray placeholderScript =
    "#!/bin/sh\n"
    "# Lets daz-uvezer --simulate find a flasher: its simulated boards are flashed by a stand-in\n"
    "# inside the program, and no other port is flashed with this file.\n"
    "exit 1\n";
} // namespace

Simulation::Simulation(int boards, PlatformServices computer)
    : m_computer(computer), m_boards(boards), m_settings(std::make_unique<SettingsOverlay>(computer.preferences))
{
}

// Defined here because the header only declares the three owned types, and unique_ptr needs them
// complete to delete them.
Simulation::~Simulation() = default;

bool Simulation::start(QString *error)
{
    if (!m_computer.serial) {
        if (error)
            *error = QStringLiteral("there is no serial port adapter to list them with");
        return false;
    }
    if (!m_boards.start(error))
        return false;
    // Simulated ids recorded in the line's registry would be taken for boards that were made.
    m_settings->answered.insert(settingskeys::registryUrl, QString());
    const AppSettings settings = AppSettings::load(m_computer.preferences);
    // When a flasher is found, m_placeholder stays empty and the user's own flasher setting shows
    // through the overlay.
    if (flasher::findExecutable(QDir::currentPath(), settings.flasherPath).isEmpty()) {
        if (!placePlaceholder(error))
            return false;
        m_settings->answered.insert(settingskeys::flasherPath, m_placeholder);
    }
    QList<SimulatedPorts::Board> listed;
    for (int index = 0; index < m_boards.count(); ++index) {
        DeviceSimulator &board = m_boards.board(index);
        listed.append({board.portPath(), SimulatedBoards::description(board.device())});
    }
    m_ports = std::make_unique<SimulatedPorts>(*m_computer.serial, listed);
    // The callbacks keep this pointer. It stays good because the simulation cannot be copied or
    // moved, and m_flasher, declared after m_boards, is destroyed before it.
    SimulatedBoards *boards = &m_boards;
    m_flasher = std::make_unique<StandInFlasher>(
        m_computer.processes, m_placeholder, [boards](const QString &port) { return boards->boardOn(port) != nullptr; },
        [boards](const QString &port) {
            if (DeviceSimulator *board = boards->boardOn(port))
                board->restart();
        });
    return true;
}

bool Simulation::placePlaceholder(QString *error)
{
    QFile file(QDir(m_placeholderFolder.path()).filePath(flasher::executableName));
    // The folder is checked first, so nothing is opened in an invalid one. The flush brings out a
    // write error that buffering would hide, such as a full disk, while errorString can still tell
    // it.
    if (!m_placeholderFolder.isValid() || !file.open(QIODevice::WriteOnly)
        || file.write(placeholderScript) != placeholderScript.size() || !file.flush()
        || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        if (error)
            *error = QStringLiteral("cannot place the stand-in flasher in a temporary folder: %1")
                         .arg(m_placeholderFolder.isValid() ? file.errorString() : m_placeholderFolder.errorString());
        return false;
    }
    m_placeholder = file.fileName();
    return true;
}

PlatformServices Simulation::services() const
{
    PlatformServices services = m_computer;
    services.preferences = m_settings.get();
    services.serial = m_ports.get();
    services.processes = m_flasher.get();
    return services;
}

QStringList Simulation::boardLines() const
{
    QStringList lines;
    for (int index = 0; index < m_boards.count(); ++index) {
        const DeviceSimulator &board = m_boards.board(index);
        lines << QStringLiteral("%1: %2").arg(board.portPath(), SimulatedBoards::description(board.device()));
    }
    return lines;
}
