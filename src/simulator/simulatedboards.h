#pragma once
#include "devicesimulator.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// Boards for trying the window without hardware: each a device simulator on a pseudo-terminal
// of its own, with an id and a MAC address of its own.
class SimulatedBoards
{
public:
    // Each board holds a pseudo-terminal: a bound keeps a mistyped count from taking the
    // system's.
    static constexpr int maxBoards = 32;

    // `count` boards, 1 to maxBoards.
    explicit SimulatedBoards(int count);
    ~SimulatedBoards();
    SimulatedBoards(const SimulatedBoards &) = delete;
    SimulatedBoards &operator=(const SimulatedBoards &) = delete;

    // Opens every board's terminal; false, with the reason, when one cannot be opened.
    bool start(QString *error);

    int count() const { return static_cast<int>(m_boards.size()); }
    DeviceSimulator &board(int index) { return *m_boards.at(static_cast<std::size_t>(index)); }
    const DeviceSimulator &board(int index) const { return *m_boards.at(static_cast<std::size_t>(index)); }
    // The board on this port; null when the port is none of theirs.
    DeviceSimulator *boardOn(const QString &port) const;
    // The boards' terminals, in the boards' order; empty before start().
    QStringList ports() const;

    // The board at `index`: ids and MAC addresses count up from the simulator's own.
    static SimulatedDevice device(int index);
    // How the board's port is described wherever it is listed:
    // "Simulated board (id 1937840, MAC 24:0A:C4:1D:7E:50)".
    static QString description(const SimulatedDevice &device);

private:
    std::vector<std::unique_ptr<DeviceSimulator>> m_boards;
};
