/*
 * Counts the waiting records on a short-lived thread whenever the outbox's folder changes. count()
 * starts the thread, and counted() takes the result, signals a changed number and starts again if
 * changes came meanwhile; however many came, one more count covers them.
 */
#include "outboxwatch.h"

#include "outboxfile.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QThread>

OutboxWatch::OutboxWatch(const QString &outboxPath, QObject *parent)
    : QObject(parent), m_outboxPath(outboxPath), m_folder(new QFileSystemWatcher(this))
{
    m_folder->addPath(QFileInfo(outboxPath).absolutePath());
    connect(m_folder, &QFileSystemWatcher::directoryChanged, this, &OutboxWatch::count);
    count();
}

OutboxWatch::~OutboxWatch()
{
    // The thread writes m_counted, so it must end before this object goes.
    if (m_counting)
        m_counting->wait();
}

void OutboxWatch::count()
{
    if (m_counting) {
        m_again = true;
        return;
    }
    m_again = false;
    m_counting.reset(QThread::create([this, path = m_outboxPath] { m_counted = OutboxFile::count(path); }));
    // Queued: the answer comes on this object's thread, after the thread has finished.
    connect(m_counting.get(), &QThread::finished, this, [this] { counted(m_counted); }, Qt::QueuedConnection);
    m_counting->start();
}

void OutboxWatch::counted(int waiting)
{
    m_counting->wait();
    m_counting.reset();
    if (waiting != m_waiting) {
        m_waiting = waiting;
        emit waitingChanged();
    }
    if (m_again)
        count();
}
