#pragma once
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QThread;
class SerialPortProvider;

// Which ports another program holds, looked for on a thread of its own: the look goes
// through every process's open descriptors, seconds on a machine with many, and the window
// must not stand still meanwhile. Each answer comes back on this object's thread by a queued
// signal, in the order the looks were asked for.
class PortHolderScan : public QObject
{
    Q_OBJECT
public:
    explicit PortHolderScan(SerialPortProvider *ports, QObject *parent = nullptr);
    // Waits for the looks still running; their answers are not given.
    ~PortHolderScan() override;

    // Looks at `ports`; `done` gets those another program holds, unless this object has gone.
    void look(const QStringList &ports, std::function<void(const QStringList &held)> done);
    // A look is running.
    bool looking() const { return !m_looks.empty(); }

private:
    struct Look;
    void lookEnded();

    SerialPortProvider *m_ports;
    std::vector<std::unique_ptr<Look>> m_looks;
};
