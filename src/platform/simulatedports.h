#pragma once
#include "serialport.h"

#include <QList>

// The computer's ports with simulated boards listed after them, each under its terminal's
// path and described as simulated. A simulated board is shown on a board's USB adapter, so the
// window takes it as a board plugged in (the production line starts it with the others).
// Every port opens through the computer's provider: a simulated board is reached over the real
// serial path.
class SimulatedPorts : public SerialPortProvider
{
public:
    struct Board {
        QString port;
        QString description;
    };
    // The adapter a simulated board is shown on: the one most boards carry.
    static constexpr UsbId shownAdapter{0x10c4, 0xea60};

    SimulatedPorts(SerialPortProvider &computer, QList<Board> boards);

    std::optional<QStringList> portNames() const override;
    std::unique_ptr<SerialLink> open(const QString &name) override { return m_computer.open(name); }
    PortOpenError lastOpenError() const override { return m_computer.lastOpenError(); }
    QHash<QString, QString> portDescriptions() const override;
    QHash<QString, UsbId> portUsbIds() const override;
    bool heldByAnotherProgram(const QString &name) const override { return m_computer.heldByAnotherProgram(name); }
    bool portsMayHaveChanged() override { return m_computer.portsMayHaveChanged(); }
    void listPorts(QObject *context, std::function<void(const PortListing &)> done) override;

private:
    // The computer's listing with the boards added; one that could not be read stays so.
    PortListing withBoards(PortListing listing) const;

    SerialPortProvider &m_computer;
    QList<Board> m_boards;
};
