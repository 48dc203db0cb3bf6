#pragma once
#include <QObject>
#include <QString>

#include <memory>

class QFileSystemWatcher;
class QThread;

// How many records wait in the shared registry's outbox, followed as the outbox changes. Any
// program of the working directory may keep or send them (this window's passes, its main
// screen, the command line), and each replaces the outbox whole, puts a record beside it or
// removes it: its folder tells of each. The records are counted on a thread of their own (an
// outbox of a long shift away from the server is megabytes of JSON), one count at a time.
class OutboxWatch : public QObject
{
    Q_OBJECT
public:
    explicit OutboxWatch(const QString &outboxPath, QObject *parent = nullptr);
    // Waits for a count still running; its answer is not given.
    ~OutboxWatch() override;

    // The records waiting at the last count; -1 before the first.
    int waiting() const { return m_waiting; }
    QString outboxPath() const { return m_outboxPath; }

signals:
    void waitingChanged();

private:
    void count();
    void counted(int waiting);

    QString m_outboxPath;
    QFileSystemWatcher *m_folder = nullptr;
    std::unique_ptr<QThread> m_counting;
    int m_counted = 0;  // written by the counting thread, read once it has finished
    // The folder changed while a count ran: that count may have missed the change.
    bool m_again = false;
    int m_waiting = -1;
};
