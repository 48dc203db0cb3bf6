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
class StationBatch;
class QTimer;

// The production line for its view: one tile per serial port of the main screen's port
// list, each with its board's pass of the batch, and the work the batch gets, picked once.
// The passes are the batch's; this model only lays them out, starts them and follows them.
// While a batch runs the main screen's item list is locked, and a port the main screen holds
// is neither started nor taken.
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
    Q_PROPERTY(QString boardsPerHour READ boardsPerHour NOTIFY countersChanged)
    // Tiles a start would start now.
    Q_PROPERTY(int startable READ startable NOTIFY tilesChanged)
    Q_PROPERTY(int count READ count NOTIFY tilesChanged)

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
    QString boardsPerHour() const;
    int startable() const;
    int count() const { return static_cast<int>(m_tiles.size()); }

    // "Start all": every tile that may start; the batch takes the main screen's list now.
    Q_INVOKABLE void startAll();
    // Starts or retries the tile at `row`.
    Q_INVOKABLE void start(int row);
    // Ends every running pass; one whose flasher writes the board ends once it has ended.
    Q_INVOKABLE void stop();

    // The row of a port's tile, -1 when it has none.
    Q_INVOKABLE int rowOf(const QString &port) const;
    // A tile's value by role name ("stageText", "deviceId", …), for tests.
    Q_INVOKABLE QVariant valueAt(int row, const QString &role) const;

    StationBatch *batch() const { return m_batch.get(); }

signals:
    void activeChanged();
    void workChanged();
    void runningChanged();
    void countersChanged();
    void tilesChanged();

private:
    struct Tile {
        QString port;
        QPointer<BoardPass> pass;
        // The port left the list while its pass ran: the tile goes when the pass has ended.
        bool gone = false;
    };

    // A setting of the work for the next start; it holds still while a batch runs.
    template <typename Value>
    void changeWork(Value StationWork::*setting, const Value &value);
    void followPorts();
    void addTile(const QString &port);
    void removeTile(int row);
    void passChanged(BoardPass *pass);
    void passEnded(BoardPass *pass);
    void runningMaybeChanged();
    bool mayStart(const Tile &tile) const;
    bool startTile(const Tile &tile);
    // The batch's work from the main screen's list and details and the choices here.
    StationWork currentWork() const;
    QString stageText(const Tile &tile) const;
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
    // The rate moves with the clock while a batch runs.
    QTimer *m_rateClock = nullptr;
};
