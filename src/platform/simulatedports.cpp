/*
 * Puts simulated boards into another provider's port listing. Both the separate getters and
 * listPorts() take the wrapped provider's answer through withBoards(), which replaces the
 * description and USB id of a listed port of the same name. The wrapped provider is held by
 * reference, so it must outlive this object.
 */
#include "simulatedports.h"

SimulatedPorts::SimulatedPorts(SerialPortProvider &computer, QList<Board> boards)
    : m_computer(computer), m_boards(std::move(boards))
{
}

PortListing SimulatedPorts::withBoards(PortListing listing) const
{
    if (!listing.names)
        return listing;
    for (const Board &board : m_boards) {
        if (!listing.names->contains(board.port))
            listing.names->append(board.port);
        listing.descriptions.insert(board.port, board.description);
        listing.usbIds.insert(board.port, shownAdapter);
    }
    return listing;
}

std::optional<QStringList> SimulatedPorts::portNames() const
{
    return withBoards({m_computer.portNames(), {}, {}}).names;
}

QHash<QString, QString> SimulatedPorts::portDescriptions() const
{
    // The names are an empty list, not a missing one: without a value withBoards() would return
    // before adding the boards.
    return withBoards({QStringList(), m_computer.portDescriptions(), {}}).descriptions;
}

QHash<QString, UsbId> SimulatedPorts::portUsbIds() const
{
    return withBoards({QStringList(), {}, m_computer.portUsbIds()}).usbIds;
}

void SimulatedPorts::listPorts(QObject *context, std::function<void(const PortListing &)> done)
{
    m_computer.listPorts(context, [this, done = std::move(done)](const PortListing &listing) {
        done(withBoards(listing));
    });
}
