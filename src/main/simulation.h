#pragma once
#include "platformservices.h"
#include "simulatedboards.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class SettingsOverlay;
class SimulatedPorts;
class StandInFlasher;

// The window's "--simulate N": N simulated boards listed after the computer's ports, a
// stand-in flasher for them, and settings that keep them out of the line's shared registry.
// Everything else is the computer's adapters: the stored work, the credentials, the files of
// the working folder and the server are used as always.
class Simulation
{
public:
    // `computer`'s adapters outlive the simulation.
    Simulation(int boards, PlatformServices computer);
    ~Simulation();
    Simulation(const Simulation &) = delete;
    Simulation &operator=(const Simulation &) = delete;

    // Opens the boards' terminals and, when no flasher is found, the placeholder that lets
    // one be found; false, with the reason, when that fails.
    bool start(QString *error);
    // The computer's adapters with the boards added; valid once started.
    PlatformServices services() const;
    SimulatedBoards &boards() { return m_boards; }
    // One line per board for the terminal: "/dev/pts/3: Simulated board (id 1937840, MAC ...)".
    QStringList boardLines() const;

private:
    // The file the flasher is found at when none is: the stand-in answers for it.
    bool placePlaceholder(QString *error);

    PlatformServices m_computer;
    SimulatedBoards m_boards;
    QTemporaryDir m_placeholderFolder;
    QString m_placeholder;
    std::unique_ptr<SettingsOverlay> m_settings;
    std::unique_ptr<SimulatedPorts> m_ports;
    std::unique_ptr<StandInFlasher> m_flasher;
};
