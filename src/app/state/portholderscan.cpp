#include "portholderscan.h"

#include "serialport.h"

#include <QThread>


struct PortHolderScan::Look {
    QStringList ports;
    QStringList held;  // written by the thread, read once it has finished
    std::function<void(const QStringList &)> done;
    std::unique_ptr<QThread> thread;
};

PortHolderScan::PortHolderScan(SerialPortProvider *ports, QObject *parent) : QObject(parent), m_ports(ports) {}

PortHolderScan::~PortHolderScan()
{
    for (const auto &look : m_looks)
        look->thread->wait();
}

void PortHolderScan::look(const QStringList &ports, std::function<void(const QStringList &held)> done)
{
    auto look = std::make_unique<Look>();
    look->ports = ports;
    look->done = std::move(done);
    Look *running = look.get();
    SerialPortProvider *provider = m_ports;
    running->thread.reset(QThread::create([running, provider] {
        if (!provider)
            return;
        for (const QString &port : running->ports)
            if (provider->heldByAnotherProgram(port))
                running->held << port;
    }));
    // Queued: the answer comes on this object's thread, after the thread has finished.
    connect(running->thread.get(), &QThread::finished, this, [this] { lookEnded(); },
            Qt::QueuedConnection);
    m_looks.push_back(std::move(look));
    running->thread->start();
}

void PortHolderScan::lookEnded()
{
    // The earlier looks answer first: a later one may only be told after them.
    while (!m_looks.empty() && m_looks.front()->thread->isFinished()) {
        std::unique_ptr<Look> ended = std::move(m_looks.front());
        m_looks.erase(m_looks.begin());
        ended->thread->wait();
        if (ended->done)
            ended->done(ended->held);
    }
}
