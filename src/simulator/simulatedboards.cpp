/*
 * Owns a set of simulated devices that differ in id and MAC, starts them in order and finds one by
 * its terminal path. A path exists once a board has started, so ports() leaves out boards without
 * one.
 */
#include "simulatedboards.h"

SimulatedBoards::SimulatedBoards(int count)
{
    for (int index = 0; index < count && index < maxBoards; ++index)
        m_boards.push_back(std::make_unique<DeviceSimulator>(device(index)));
}

SimulatedBoards::~SimulatedBoards() = default;

bool SimulatedBoards::start(QString *error)
{
    // Stops at the first failure; boards started before it keep running.
    for (const auto &board : m_boards) {
        if (!board->start(error))
            return false;
    }
    return true;
}

DeviceSimulator *SimulatedBoards::boardOn(const QString &port) const
{
    // Boards not yet started have an empty path, so an empty name would match the first of them.
    if (port.isEmpty())
        return nullptr;
    for (const auto &board : m_boards) {
        if (board->portPath() == port)
            return board.get();
    }
    return nullptr;
}

QStringList SimulatedBoards::ports() const
{
    QStringList ports;
    for (const auto &board : m_boards) {
        if (!board->portPath().isEmpty())
            ports << board->portPath();
    }
    return ports;
}

SimulatedDevice SimulatedBoards::device(int index)
{
    SimulatedDevice device;
    device.id = QString::number(device.id.toLongLong() + index);
    // The last byte counts up; from the simulator's own 0x50, the bound on the boards keeps it
    // from carrying over.
    const qsizetype last = device.mac.lastIndexOf(QLatin1Char(':')) + 1;
    // Index 10 gives 0x50 + 10 = 0x5A, so the MAC ends in "5A" and the id is 1937850.
    const int lastByte = device.mac.mid(last).toInt(nullptr, 16) + index;
    device.mac = device.mac.left(last) + QStringLiteral("%1").arg(lastByte, 2, 16, QLatin1Char('0')).toUpper();
    return device;
}

QString SimulatedBoards::description(const SimulatedDevice &device)
{
    return QStringLiteral("Simulated board (id %1, MAC %2)").arg(device.id, device.mac);
}
