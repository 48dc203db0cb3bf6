#pragma once
#include "boardpass.h"
#include "stationwork.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

class ConfigState;
class OutboxWatch;
class PortHolderScan;
class StationBatch;
class QTimer;

// The production line for its view: one tile per serial port of the main screen's port
// list, each with its board's pass of the batch, and the work the batch gets, picked once.
// The passes are the batch's; this model only lays them out, starts them and follows them.
// While a batch runs the main screen's item list is locked, and a port the main screen holds
// is neither started nor taken. Nor is a port another program holds: each start looks first
// (on a thread, see PortHolderScan). Start all asks before it starts a port that is not on
// a board's adapter, starts only the tiles that wait (a board done runs again only from its
// tile), and starts nothing while every board would end in the same failure.
class ProductionLineModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT

    // The view is open: the tiles follow the ports and boards plugged in may start.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    // The work of the batch; it stays as it is while passes run.
    Q_PROPERTY(bool flash READ flash WRITE setFlash NOTIFY workChanged)
    Q_PROPERTY(bool erase READ erase WRITE setErase NOTIFY workChanged)
    Q_PROPERTY(QString baudRate READ baudRate WRITE setBaudRate NOTIFY workChanged)
    Q_PROPERTY(bool online READ online WRITE setOnline NOTIFY workChanged)
    // A board plugged into a port starts its pass by itself.
    Q_PROPERTY(bool startAsPluggedIn READ startAsPluggedIn WRITE setStartAsPluggedIn NOTIFY workChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
    // Stop was asked for and passes are still ending (a flasher is never cut off).
    Q_PROPERTY(bool stopping READ stopping NOTIFY runningChanged)
    Q_PROPERTY(int done READ done NOTIFY countersChanged)
    Q_PROPERTY(int failed READ failed NOTIFY countersChanged)
    Q_PROPERTY(int stopped READ stopped NOTIFY countersChanged)
    Q_PROPERTY(int reruns READ reruns NOTIFY countersChanged)
    Q_PROPERTY(QString boardsPerHour READ boardsPerHour NOTIFY countersChanged)
    // The counters as one sentence, as a screen reader says them.
    Q_PROPERTY(QString countersText READ countersText NOTIFY countersChanged)
    // Tiles a start would start now.
    Q_PROPERTY(int startable READ startable NOTIFY tilesChanged)
    // Why no start would succeed now, in words the operator can act on ("" = it may).
    Q_PROPERTY(QString startBlockedReason READ startBlockedReason NOTIFY startBlockedChanged)
    // Start all looks which ports other programs hold before it starts any.
    Q_PROPERTY(bool checkingPorts READ checkingPorts NOTIFY checkingPortsChanged)
    // The ports Start all left for the operator's answer: not on a board's adapter.
    Q_PROPERTY(QStringList othersAwaiting READ othersAwaiting NOTIFY othersAwaitingChanged)
    // The question about them, naming each with its adapter.
    Q_PROPERTY(QString othersQuestion READ othersQuestion NOTIFY othersAwaitingChanged)
    Q_PROPERTY(int count READ count NOTIFY tilesChanged)
    // The station log the batch appends each ended pass to, whole and in the system's form.
    Q_PROPERTY(QString logPath READ logPath CONSTANT)
    // Records waiting in the shared registry's outbox now, whoever put them there.
    Q_PROPERTY(int outboxWaiting READ outboxWaiting NOTIFY outboxWaitingChanged)
    // What the view says of them ("" when none wait).
    Q_PROPERTY(QString outboxText READ outboxText NOTIFY outboxWaitingChanged)

public:
    enum Role {
        PortRole = Qt::UserRole + 1,
        AdapterRole,
        StageTextRole,
        ProgressRole,
        DeviceIdRole,
        MacRole,
        ResultRole,
        ReasonRole,
        DuplicateOfRole,
        StartableRole,
        HasRunRole,
        MainScreenHasRole,
        RemovedRole,
        CanRerunRole,
        // The stage or result in a word or two, for large type ("Failed"; stageText says why).
        HeadlineRole,
    };

    // Over the program's ConfigState (the QML way).
    explicit ProductionLineModel(QObject *parent = nullptr);
    ProductionLineModel(ConfigState *state, QObject *parent = nullptr);
    ~ProductionLineModel() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool active() const { return m_active; }
    void setActive(bool active);
    bool flash() const { return m_work.flash; }
    void setFlash(bool on);
    bool erase() const { return m_work.erase; }
    void setErase(bool on);
    QString baudRate() const { return m_work.baudRate; }
    void setBaudRate(const QString &rate);
    bool online() const { return m_work.online; }
    void setOnline(bool on);
    bool startAsPluggedIn() const { return m_startAsPluggedIn; }
    void setStartAsPluggedIn(bool on);

    bool running() const;
    bool stopping() const { return m_stopping; }
    int done() const;
    int failed() const;
    int stopped() const;
    int reruns() const;
    QString boardsPerHour() const;
    int startable() const;
    QString startBlockedReason() const { return m_startBlocked; }
    int count() const { return static_cast<int>(m_tiles.size()); }
    bool checkingPorts() const { return m_checking > 0; }
    QStringList othersAwaiting() const { return m_othersAwaiting; }
    QString othersQuestion() const;
    QString countersText() const;
    QString logPath() const;
    int outboxWaiting() const;
    QString outboxText() const;

    // "Start all": every tile that may start and no other program holds; the batch takes the
    // main screen's list now. A port not on a board's adapter waits for startOthers().
    Q_INVOKABLE void startAll();
    // The operator's answer about othersAwaiting: start them too, or leave them out.
    Q_INVOKABLE void startOthers();
    Q_INVOKABLE void leaveOthersOut();
    // Starts or retries the tile at `row`, unless another program holds its port.
    Q_INVOKABLE void start(int row);
    // Runs the board of a done tile again, unless another program holds its port.
    Q_INVOKABLE void rerun(int row);
    // The tile of a board that left mid-pass goes (or starts afresh, its port back).
    Q_INVOKABLE void clear(int row);
    // Ends every running pass; one whose flasher writes the board ends once it has ended.
    Q_INVOKABLE void stop();

    // Shows the station log's folder in the desktop's file manager; false (and a notice) when
    // the desktop cannot.
    Q_INVOKABLE bool openLogFolder();

    // The row of a port's tile, -1 when it has none.
    int rowOf(const QString &port) const;
    // A tile's value by role name ("stageText", "deviceId", …), for tests.
    Q_INVOKABLE QVariant valueAt(int row, const QString &role) const;

    StationBatch *batch() const { return m_batch.get(); }

signals:
    void activeChanged();
    void workChanged();
    void runningChanged();
    void countersChanged();
    void tilesChanged();
    void checkingPortsChanged();
    void othersAwaitingChanged();
    void startBlockedChanged();
    void outboxWaitingChanged();

private:
    struct Tile {
        QString port;
        QPointer<BoardPass> pass;
        // The port is not in the list: it left while its pass ran (the tile goes when the
        // pass has ended done), or the tile stays for a board removed.
        bool gone = false;
        // The board left while its pass ran: the tile says what it holds until it is cleared
        // or its port starts a new board.
        bool removed = false;
        // The adapter as last listed: a tile whose port left still names it.
        QString adapter;
    };

    // Who asked for a start, which decides what a port must be to start.
    enum class StartBy {
        nobody,      // only the marks of the ports other programs hold are renewed
        startAll,    // a port not on a board's adapter is put to the operator
        operatorOk,  // the operator named the ports: any adapter
        pluggedIn,   // boards on a board's adapter, while boards start as they are plugged in
        rerun,       // the operator runs a done board again: any adapter
    };
    // Looks which of `ports` other programs hold, then starts the others as `by` allows.
    void startAfterLook(const QStringList &ports, StartBy by);
    void looked(const QStringList &ports, const QStringList &held, StartBy by);
    void setOthersAwaiting(const QStringList &ports);
    bool heldElsewhere(const QString &port) const { return m_heldElsewhere.contains(port); }
    // A setting of the work for the next start; it holds still while a batch runs.
    template <typename Value>
    void changeWork(Value StationWork::*setting, const Value &value);
    void followPorts();
    void addTile(const QString &port);
    void followPass(BoardPass *pass);
    void removeTile(int row);
    // A fresh pass for the tile at `row`, as a new port's.
    void renewPass(int row);
    int rowOfPass(const BoardPass *pass) const;
    void passChanged(BoardPass *pass);
    void passEnded(BoardPass *pass);
    void runningMaybeChanged();
    bool mayStart(const Tile &tile) const;
    bool mayRerun(const Tile &tile) const;
    bool startTile(const Tile &tile);
    void rerunTile(const Tile &tile);
    // What every pass of a start would fail at: no items, a list the check refuses, online
    // without credentials, flashing without a flasher ("" = nothing).
    QString whyStartsWouldFail() const;
    void updateStartBlocked();
    // The batch's work from the main screen's list and details and the choices here.
    StationWork currentWork() const;
    QString stageText(const Tile &tile) const;
    QString headline(const Tile &tile) const;
    // The row a new tile of `port` goes to: the tiles stay in the order of their ports.
    int rowFor(const QString &port) const;
    bool mainScreenHas(const QString &port) const;

    QPointer<ConfigState> m_state;
    std::unique_ptr<StationBatch> m_batch;
    std::vector<Tile> m_tiles;
    StationWork m_work;
    bool m_active = false;
    bool m_startAsPluggedIn = false;
    bool m_stopping = false;
    bool m_wasRunning = false;
    // The ports the main screen held at the last look, to redraw the tiles they change.
    QStringList m_mainScreenPorts;
    // The ports another program held at the last look at them.
    QStringList m_heldElsewhere;
    PortHolderScan *m_holderScan = nullptr;
    int m_checking = 0;
    // Counts the times the view was closed: starts asked for before are dropped.
    int m_viewRound = 0;
    QStringList m_othersAwaiting;
    // The rate moves with the clock while a batch runs.
    QTimer *m_rateClock = nullptr;
    QString m_startBlocked;
    // A flasher put in place has no signal: it is looked for while the view is open.
    QTimer *m_blockClock = nullptr;
    OutboxWatch *m_outbox = nullptr;
};
