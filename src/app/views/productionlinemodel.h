#pragma once
#include "boardpass.h"
#include "stationwork.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct Recipe;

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
// The work is one recipe, saved and loaded as a file, whose fingerprint every pass carries
// with the operator's name. A run (from its first start until the view closes) begins by
// asking who runs it; the name asked last is offered first.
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
    // Passes that ended on a board with passes on record before.
    Q_PROPERTY(int reworks READ reworks NOTIFY countersChanged)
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
    // The recipe of the work the next start gets (the main screen's list and details, the
    // choices here), saved or not: its fingerprint; "" while the flasher it would lock cannot
    // be read.
    Q_PROPERTY(QString recipe READ recipe NOTIFY recipeChanged)
    // The same in words, naming the file it was loaded from or saved in while the work is
    // still that file's.
    Q_PROPERTY(QString recipeText READ recipeText NOTIFY recipeChanged)
    Q_PROPERTY(QString saveRecipeText READ saveRecipeText CONSTANT)
    Q_PROPERTY(QString loadRecipeText READ loadRecipeText CONSTANT)
    // Who runs this run ("" until named at its first start), and the same in words.
    Q_PROPERTY(QString operatorName READ operatorName NOTIFY operatorChanged)
    Q_PROPERTY(QString operatorText READ operatorText NOTIFY operatorChanged)
    // The name the prompt offers first: the last operator of this station.
    Q_PROPERTY(QString lastOperator READ lastOperator NOTIFY operatorChanged)
    // The prompt for the operator's name is up; a start may wait for its answer.
    Q_PROPERTY(bool operatorAsked READ operatorAsked NOTIFY operatorChanged)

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
        // The words for a board met before ("rework: pass 3, last done …"; "" = a new board).
        ReworkRole,
        // The board's id is held for another MAC: its pass records nothing over that board.
        ConflictRole,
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
    int reworks() const;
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
    QString recipe() const { return m_recipe; }
    QString recipeText() const;
    static QString saveRecipeText();
    static QString loadRecipeText();
    QString operatorName() const { return m_operator; }
    QString operatorText() const;
    QString lastOperator() const { return m_lastOperator; }
    bool operatorAsked() const { return m_operatorAsked; }

    // "Save recipe…": the current work as a recipe file, in the file the dialog picks.
    Q_INVOKABLE void saveRecipe();
    // "Load recipe…": the work of the recipe file the dialog picks, unless a batch runs or its
    // flash settings lock a flasher file other than the one found now (a notice says why).
    Q_INVOKABLE void loadRecipe();
    // The operator prompt's answer: "" when `name` is taken (and a start waiting for it
    // goes on), or why it is refused.
    Q_INVOKABLE QString nameOperator(const QString &name);
    // The prompt's Cancel: a start waiting for it starts nothing.
    Q_INVOKABLE void cancelOperator();
    // Another operator takes over between runs: the prompt, with no start waiting.
    Q_INVOKABLE void askOperator();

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
    void recipeChanged();
    void operatorChanged();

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
    // The recipe of the current work; none (and why) while its flasher cannot be read.
    std::optional<Recipe> currentRecipe(std::string *error) const;
    std::optional<std::string> flasherSha256(std::string *error) const;
    void updateRecipe();
    void readRecipe(const QString &path);
    void writeRecipe(const QString &path, const Recipe &recipe);
    // True when the run has its operator; otherwise `then` waits for the prompt's answer.
    bool operatorNamed(const std::function<void()> &then);
    void setOperatorAsked(bool asked);
    // The view closed: the next start begins a new run.
    void endRun();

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
    QString m_recipe;
    // The recipe file last loaded or saved, by fingerprint and name.
    QString m_fileRecipe;
    QString m_recipeFileName;
    // The flasher file's SHA-256 as last read, kept while the file stays as it was: the
    // fingerprint is worked out again at every look.
    struct FlasherSeen {
        QString path;
        qint64 size = -1;
        qint64 modifiedMs = -1;
        std::string sha256;
    };
    mutable FlasherSeen m_flasherSeen;
    QString m_operator;
    QString m_lastOperator;
    bool m_operatorAsked = false;
    // The starts waiting for the operator's name.
    std::function<void()> m_afterNaming;
};
