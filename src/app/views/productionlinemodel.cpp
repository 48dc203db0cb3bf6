#include "productionlinemodel.h"

#include "configstate.h"
#include "errorhandle.h"
#include "linetexts.h"
#include "outboxdelivery.h"
#include "outboxwatch.h"
#include "portholderscan.h"
#include "porttexts.h"
#include "portorder.h"
#include "preferencekeys.h"
#include "preferencestore.h"
#include "recipe.h"
#include "stationbatch.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <utility>

namespace {

// The rate is worked out again this often while a batch runs.
constexpr int rateClockMs = 10000;
// As often as the view looks at the ports.
constexpr int blockClockMs = 2000;

const QHash<int, QByteArray> &roles()
{
    static const QHash<int, QByteArray> names{
        {ProductionLineModel::PortRole, "port"},
        {ProductionLineModel::AdapterRole, "adapter"},
        {ProductionLineModel::StageTextRole, "stageText"},
        {ProductionLineModel::ProgressRole, "progress"},
        {ProductionLineModel::DeviceIdRole, "deviceId"},
        {ProductionLineModel::MacRole, "mac"},
        {ProductionLineModel::ResultRole, "result"},
        {ProductionLineModel::ReasonRole, "reason"},
        {ProductionLineModel::DuplicateOfRole, "duplicateOf"},
        {ProductionLineModel::StartableRole, "startable"},
        {ProductionLineModel::HasRunRole, "hasRun"},
        {ProductionLineModel::MainScreenHasRole, "mainScreenHas"},
        {ProductionLineModel::RemovedRole, "removed"},
        {ProductionLineModel::CanRerunRole, "canRerun"},
        {ProductionLineModel::HeadlineRole, "headline"},
        {ProductionLineModel::ReworkRole, "rework"},
        {ProductionLineModel::ConflictRole, "conflict"},
    };
    return names;
}

} // namespace

ProductionLineModel::ProductionLineModel(QObject *parent) : ProductionLineModel(ConfigState::instance(), parent) {}

ProductionLineModel::ProductionLineModel(ConfigState *state, QObject *parent)
    : QAbstractListModel(parent),
      m_state(state),
      m_batch(std::make_unique<StationBatch>(state ? state->services() : PlatformServices{})),
      m_holderScan(new PortHolderScan(state ? state->services().serial : nullptr, this)),
      m_rateClock(new QTimer(this)),
      m_blockClock(new QTimer(this)),
      m_outbox(new OutboxWatch(sharedOutboxPath(), this))
{
    if (m_state) {
        // The flasher choices start as the main screen's.
        m_work.erase = m_state->eraseFlash();
        m_work.baudRate = m_state->selectedBaudRate();
        m_work.online = m_state->onlinemode();
        if (PreferenceStore *preferences = m_state->services().preferences)
            m_lastOperator = preferences->value(preferencekeys::lineOperator).value_or(QString());
        // The tiles follow the main screen's port list, and what its link and flasher hold.
        for (const auto signal : {&ConfigState::linkPortsChanged, &ConfigState::linkPortStateChanged,
                                  &ConfigState::linkIdentityChanged, &ConfigState::flasherRunningChanged})
            connect(m_state, signal, this, &ProductionLineModel::followPorts);
        // Whether a start can succeed follows the list, the credentials and the work.
        for (const auto signal : {&ConfigState::changed, &ConfigState::credentialsChanged})
            connect(m_state, signal, this, &ProductionLineModel::updateStartBlocked);
        QAbstractItemModel *items = m_state->itemModel();
        connect(items, &QAbstractItemModel::dataChanged, this, &ProductionLineModel::updateStartBlocked);
        connect(items, &QAbstractItemModel::rowsInserted, this, &ProductionLineModel::updateStartBlocked);
        connect(items, &QAbstractItemModel::rowsRemoved, this, &ProductionLineModel::updateStartBlocked);
        connect(items, &QAbstractItemModel::modelReset, this, &ProductionLineModel::updateStartBlocked);
        // The recipe is the work's: its list, names and icon, and the choices here.
        for (const auto signal : {&ConfigState::changed, &ConfigState::editorsChanged})
            connect(m_state, signal, this, &ProductionLineModel::updateRecipe);
        connect(items, &QAbstractItemModel::dataChanged, this, &ProductionLineModel::updateRecipe);
    }
    connect(this, &ProductionLineModel::workChanged, this, &ProductionLineModel::updateStartBlocked);
    connect(this, &ProductionLineModel::workChanged, this, &ProductionLineModel::updateRecipe);
    m_blockClock->setInterval(blockClockMs);
    // The flasher file a recipe locks may be put in place or changed at any time.
    connect(m_blockClock, &QTimer::timeout, this, &ProductionLineModel::updateStartBlocked);
    connect(m_blockClock, &QTimer::timeout, this, &ProductionLineModel::updateRecipe);
    connect(m_batch.get(), &StationBatch::countersChanged, this, &ProductionLineModel::countersChanged);
    connect(m_batch.get(), &StationBatch::runningChanged, this, &ProductionLineModel::runningMaybeChanged);
    connect(m_batch.get(), &StationBatch::passFinished, this, &ProductionLineModel::passEnded);
    // A shift's failures are reworked from the log: a line it lacks is worth a notice.
    connect(m_batch.get(), &StationBatch::logFailed, this, [this](const QString &error) {
        if (m_state)
            emit m_state->notice(linetext::logNotWritten(error));
    });
    m_rateClock->setInterval(rateClockMs);
    connect(m_rateClock, &QTimer::timeout, this, &ProductionLineModel::countersChanged);
    connect(m_outbox, &OutboxWatch::waitingChanged, this, &ProductionLineModel::outboxWaitingChanged);
    // The ports there now are no boards plugged in: they never start by themselves.
    followPorts();
    updateStartBlocked();
    updateRecipe();
}

ProductionLineModel::~ProductionLineModel()
{
    if (m_state) {
        m_state->setListLocked(false);
        m_state->setNewPortsTakenElsewhere(false);
        m_state->setLineFlashing(false);
    }
    // The passes' signals must not reach a model half gone.
    for (const Tile &tile : m_tiles)
        if (tile.pass)
            tile.pass->disconnect(this);
    m_batch->disconnect(this);
}

int ProductionLineModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QHash<int, QByteArray> ProductionLineModel::roleNames() const
{
    return roles();
}

bool ProductionLineModel::mainScreenHas(const QString &port) const
{
    return m_mainScreenPorts.contains(port);
}

// The tiles follow the main screen's port list; every change of its ports, link or flasher
// comes here, so only a change of the ports or of what the main screen holds touches the tiles.
void ProductionLineModel::followPorts()
{
    if (!m_state)
        return;
    const QStringList held = m_state->portsInUse();
    if (held != m_mainScreenPorts) {
        m_mainScreenPorts = held;
        if (!m_tiles.empty())
            emit dataChanged(index(0), index(count() - 1));
        emit tilesChanged();
    }
    QStringList ports = m_state->availablePorts();
    ports.removeAll(QString());
    // Boards plugged in: on a new port, or on the port of a tile whose board left.
    QStringList fresh;
    for (int row = count() - 1; row >= 0; --row) {
        Tile &tile = m_tiles[static_cast<std::size_t>(row)];
        const bool passRuns = tile.pass && tile.pass->running();
        if (ports.contains(tile.port)) {
            if (tile.gone && !passRuns)
                fresh << tile.port;
            tile.gone = false;
            const QString adapter = m_state->portDescription(tile.port);
            if (adapter != std::exchange(tile.adapter, adapter))
                emit dataChanged(index(row), index(row));
        } else if (passRuns || tile.removed) {
            tile.gone = true; // a running pass finds out itself, and says so in its tile
        } else {
            removeTile(row);
        }
    }
    for (const QString &port : ports)
        if (rowOf(port) < 0) {
            addTile(port);
            fresh << port;
        }
    // A board plugged in while the view is open; a port the main screen took is its own. The
    // first board of a run waits for the operator's name.
    if (!m_active || fresh.isEmpty())
        return;
    const bool starts = m_startAsPluggedIn && !m_stopping;
    if (starts && !operatorNamed([this, fresh] { startAfterLook(fresh, StartBy::pluggedIn); }))
        startAfterLook(fresh, StartBy::nobody);
    else
        startAfterLook(fresh, starts ? StartBy::pluggedIn : StartBy::nobody);
}

void ProductionLineModel::addTile(const QString &port)
{
    BoardPass *pass = m_batch->addPort(port);
    const int row = rowFor(port);
    beginInsertRows({}, row, row);
    m_tiles.insert(m_tiles.begin() + row, Tile{port, pass, false, false, m_state->portDescription(port)});
    endInsertRows();
    followPass(pass);
    emit tilesChanged();
}

void ProductionLineModel::followPass(BoardPass *pass)
{
    if (!pass)
        return;
    const auto redraw = [this, pass] { passChanged(pass); };
    connect(pass, &BoardPass::stageChanged, this, redraw);
    connect(pass, &BoardPass::progressChanged, this, redraw);
    connect(pass, &BoardPass::identityChanged, this, redraw);
    connect(pass, &BoardPass::duplicateChanged, this, redraw);
    connect(pass, &BoardPass::earlierChanged, this, redraw);
}

void ProductionLineModel::renewPass(int row)
{
    Tile &tile = m_tiles[static_cast<std::size_t>(row)];
    if (tile.pass)
        tile.pass->disconnect(this);
    m_batch->removePort(tile.port);
    tile.pass = m_batch->addPort(tile.port);
    tile.removed = false;
    followPass(tile.pass);
    emit dataChanged(index(row), index(row));
    emit tilesChanged();
}

int ProductionLineModel::rowOfPass(const BoardPass *pass) const
{
    const auto it = std::find_if(m_tiles.begin(), m_tiles.end(), [pass](const Tile &t) { return t.pass == pass; });
    return it == m_tiles.end() ? -1 : static_cast<int>(it - m_tiles.begin());
}

void ProductionLineModel::removeTile(int row)
{
    const QString port = m_tiles[static_cast<std::size_t>(row)].port;
    if (BoardPass *pass = m_tiles[static_cast<std::size_t>(row)].pass)
        pass->disconnect(this);
    beginRemoveRows({}, row, row);
    m_tiles.erase(m_tiles.begin() + row);
    endRemoveRows();
    m_heldElsewhere.removeAll(port);
    m_batch->removePort(port);
    emit tilesChanged();
}

void ProductionLineModel::passChanged(BoardPass *pass)
{
    const int row = rowOfPass(pass);
    if (row < 0)
        return;
    emit dataChanged(index(row), index(row));
    if (m_state) {
        const bool flashing = std::any_of(m_tiles.begin(), m_tiles.end(), [](const Tile &t) {
            return t.pass && t.pass->stage() == BoardPass::Stage::flashing;
        });
        m_state->setLineFlashing(flashing);
    }
}

// A board unplugged after its pass: its tile goes, and the next board on that port is new.
// One that left before its pass completed keeps its tile, saying what it holds, so the
// operator knows which board needs work.
void ProductionLineModel::passEnded(BoardPass *pass)
{
    const int row = rowOfPass(pass);
    if (row >= 0 && !pass->completed() && (m_tiles[static_cast<std::size_t>(row)].gone || pass->boardRemoved()))
        m_tiles[static_cast<std::size_t>(row)].removed = true;
    passChanged(pass);
    const auto it = row < 0 ? m_tiles.end() : m_tiles.begin() + row;
    if (it != m_tiles.end() && it->gone && !it->removed) {
        // Its own signal is still running: the pass goes once that has returned.
        QTimer::singleShot(0, this, [this, port = it->port] {
            const int row = rowOf(port);
            if (row < 0)
                return;
            const Tile &tile = m_tiles[static_cast<std::size_t>(row)];
            if (tile.gone && !tile.removed && !(tile.pass && tile.pass->running()))
                removeTile(row);
        });
    }
    emit tilesChanged();
}

void ProductionLineModel::runningMaybeChanged()
{
    const bool now = running();
    if (!now)
        m_stopping = false;
    if (m_state) {
        m_state->setListLocked(now);
        if (!now)
            m_state->setLineFlashing(false);
    }
    if (now)
        m_rateClock->start();
    else
        m_rateClock->stop();
    if (now != m_wasRunning) {
        m_wasRunning = now;
        if (!m_tiles.empty())
            emit dataChanged(index(0), index(count() - 1));
    }
    emit runningChanged();
    emit tilesChanged();
}

void ProductionLineModel::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    if (m_active) {
        // Who holds the ports may have changed while the view was closed; the ports that
        // come now are looked at as they come.
        QStringList known;
        for (const Tile &tile : m_tiles)
            known << tile.port;
        if (!known.isEmpty())
            startAfterLook(known, StartBy::nobody);
    } else {
        ++m_viewRound;
        setOthersAwaiting({});
        endRun();
    }
    if (m_state) {
        m_state->setNewPortsTakenElsewhere(m_active && m_startAsPluggedIn);
        if (m_active)
            followPorts();
    }
    if (m_active) {
        updateStartBlocked();
        m_blockClock->start();
    } else {
        m_blockClock->stop();
    }
    emit activeChanged();
}

template <typename Value>
void ProductionLineModel::changeWork(Value StationWork::*setting, const Value &value)
{
    if (running() || m_work.*setting == value)
        return;
    m_work.*setting = value;
    emit workChanged();
}

void ProductionLineModel::setFlash(bool on)
{
    changeWork(&StationWork::flash, on);
}

void ProductionLineModel::setErase(bool on)
{
    changeWork(&StationWork::erase, on);
}

void ProductionLineModel::setBaudRate(const QString &rate)
{
    changeWork(&StationWork::baudRate, rate);
}

void ProductionLineModel::setOnline(bool on)
{
    changeWork(&StationWork::online, on);
}

void ProductionLineModel::setStartAsPluggedIn(bool on)
{
    if (on == m_startAsPluggedIn)
        return;
    m_startAsPluggedIn = on;
    if (m_state)
        m_state->setNewPortsTakenElsewhere(m_active && m_startAsPluggedIn);
    emit workChanged();
}

bool ProductionLineModel::running() const
{
    return m_batch->running();
}

int ProductionLineModel::done() const
{
    return m_batch->doneCount();
}

int ProductionLineModel::failed() const
{
    return m_batch->failedCount();
}

int ProductionLineModel::stopped() const
{
    return m_batch->stoppedCount();
}

int ProductionLineModel::reruns() const
{
    return m_batch->rerunCount();
}

int ProductionLineModel::reworks() const
{
    return m_batch->reworkCount();
}

// A tile waits for a start: its board has not run, or did not complete. A done board runs
// again only as a re-run.
bool ProductionLineModel::mayStart(const Tile &tile) const
{
    return tile.pass && !tile.gone && !tile.pass->running() && !tile.pass->completed() && !m_stopping
           && !mainScreenHas(tile.port) && m_startBlocked.isEmpty();
}

bool ProductionLineModel::mayRerun(const Tile &tile) const
{
    return tile.pass && !tile.gone && tile.pass->completed() && !m_stopping && !mainScreenHas(tile.port)
           && m_startBlocked.isEmpty();
}

QString ProductionLineModel::whyStartsWouldFail() const
{
    if (!m_state)
        return {};
    const ItemList &items = m_state->data();
    if (items.empty())
        return linetext::noItems;
    const std::string check = errorchck(items);
    if (check != checkmessage::ok)
        return linetext::listRefused(QString::fromStdString(check));
    if (m_work.online && (m_state->serverKey().isEmpty() || m_state->password().isEmpty()))
        return linetext::noCredentials;
    if (m_work.flash) {
        // Where each pass looks for it when it starts.
        const AppSettings settings = AppSettings::load(m_state->services().preferences);
        const QString here = QDir::currentPath();
        if (!m_state->services().processes || flasher::findExecutable(here, settings.flasherPath).isEmpty())
            return linetext::noFlasher(flasher::endMessage(flasher::RunEnd::notFound, here, settings, QString()));
    }
    return {};
}

void ProductionLineModel::updateStartBlocked()
{
    const QString reason = whyStartsWouldFail();
    if (reason == m_startBlocked)
        return;
    m_startBlocked = reason;
    if (!m_tiles.empty())
        emit dataChanged(index(0), index(count() - 1));
    emit startBlockedChanged();
    emit tilesChanged();
}

int ProductionLineModel::startable() const
{
    return static_cast<int>(std::count_if(m_tiles.begin(), m_tiles.end(), [this](const Tile &t) { return mayStart(t); }));
}

StationWork ProductionLineModel::currentWork() const
{
    StationWork work = m_work;
    if (!m_state)
        return work;
    work.items = m_state->data();
    work.name = m_state->name();
    work.icon = m_state->icon();
    work.serverKey = m_state->serverKey();
    work.password = m_state->password();
    work.server = m_state->server();
    work.timeoutSeconds = m_state->settings().requestTimeoutSeconds;
    work.operatorName = m_operator;
    // Every pass names its work, saved as a file or not.
    std::string ignored;
    if (const auto recipe = currentRecipe(&ignored))
        work.recipe = QString::fromStdString(recipeFingerprint(*recipe));
    return work;
}

bool ProductionLineModel::startTile(const Tile &tile)
{
    if (!mayStart(tile))
        return false;
    // Between passes the main screen's list may have changed: the next pass takes it as it
    // is now; while any runs, the batch keeps its work and the list is locked.
    if (!running())
        m_batch->setWork(currentWork());
    if (!m_batch->startOne(tile.port))
        return false;
    // The port starts a new board: what the one that left holds is no longer this tile's.
    const int row = rowOf(tile.port);
    if (row >= 0 && std::exchange(m_tiles[static_cast<std::size_t>(row)].removed, false))
        emit dataChanged(index(row), index(row));
    return true;
}

void ProductionLineModel::rerunTile(const Tile &tile)
{
    if (!mayRerun(tile))
        return;
    if (!running())
        m_batch->setWork(currentWork());
    m_batch->rerun(tile.port);
}

void ProductionLineModel::startAll()
{
    updateStartBlocked();
    QStringList ports;
    for (const Tile &tile : m_tiles)
        if (mayStart(tile))
            ports << tile.port;
    if (!ports.isEmpty() && operatorNamed([this] { startAll(); }))
        startAfterLook(ports, StartBy::startAll);
}

void ProductionLineModel::startOthers()
{
    const QStringList ports = m_othersAwaiting;
    setOthersAwaiting({});
    if (!ports.isEmpty())
        startAfterLook(ports, StartBy::operatorOk);
}

void ProductionLineModel::leaveOthersOut()
{
    setOthersAwaiting({});
}

void ProductionLineModel::start(int row)
{
    updateStartBlocked();
    if (row < 0 || row >= count() || !mayStart(m_tiles[static_cast<std::size_t>(row)]))
        return;
    const QString port = m_tiles[static_cast<std::size_t>(row)].port;
    if (operatorNamed([this, port] { start(rowOf(port)); }))
        startAfterLook({port}, StartBy::operatorOk);
}

void ProductionLineModel::rerun(int row)
{
    updateStartBlocked();
    if (row < 0 || row >= count() || !mayRerun(m_tiles[static_cast<std::size_t>(row)]))
        return;
    const QString port = m_tiles[static_cast<std::size_t>(row)].port;
    if (operatorNamed([this, port] { rerun(rowOf(port)); }))
        startAfterLook({port}, StartBy::rerun);
}

void ProductionLineModel::clear(int row)
{
    if (row < 0 || row >= count())
        return;
    const Tile &tile = m_tiles[static_cast<std::size_t>(row)];
    if (!tile.removed || (tile.pass && tile.pass->running()))
        return;
    if (tile.gone)
        removeTile(row);
    else
        renewPass(row);
}

void ProductionLineModel::startAfterLook(const QStringList &ports, StartBy by)
{
    const bool operatorWaits = by == StartBy::startAll || by == StartBy::operatorOk || by == StartBy::rerun;
    if (operatorWaits && m_checking++ == 0)
        emit checkingPortsChanged();
    m_holderScan->look(ports, [this, ports, by, operatorWaits, round = m_viewRound](const QStringList &held) {
        if (operatorWaits && --m_checking == 0)
            emit checkingPortsChanged();
        // A start asked for before the view closed is not made behind it.
        looked(ports, held, round == m_viewRound ? by : StartBy::nobody);
    });
}

// The look took its time: each port is taken as it is now (still listed, not started
// meanwhile, not the main screen's, not stopping).
void ProductionLineModel::looked(const QStringList &ports, const QStringList &held, StartBy by)
{
    for (const QString &port : ports) {
        const int row = rowOf(port);
        const bool isHeld = row >= 0 && held.contains(port);  // a tile gone meanwhile is forgotten
        if (isHeld == heldElsewhere(port))
            continue;
        if (isHeld)
            m_heldElsewhere << port;
        else
            m_heldElsewhere.removeAll(port);
        if (row >= 0)
            emit dataChanged(index(row), index(row));
    }
    if (by == StartBy::nobody || (by == StartBy::pluggedIn && !(m_active && m_startAsPluggedIn)))
        return;
    QStringList others;
    for (const QString &port : ports) {
        const int row = rowOf(port);
        if (row < 0 || held.contains(port))
            continue;
        // Copied: a pass that fails at once may end its tile on the spot.
        const Tile tile = m_tiles[static_cast<std::size_t>(row)];
        const bool boardAdapter = m_state && m_state->portOnBoardAdapter(port);
        if (by == StartBy::rerun)
            rerunTile(tile);
        else if (boardAdapter || by == StartBy::operatorOk)
            startTile(tile);
        else if (by == StartBy::startAll && mayStart(tile))
            others << port;
    }
    if (!others.isEmpty())
        setOthersAwaiting(others);
    emit tilesChanged();
}

void ProductionLineModel::setOthersAwaiting(const QStringList &ports)
{
    if (ports == m_othersAwaiting)
        return;
    m_othersAwaiting = ports;
    emit othersAwaitingChanged();
}

QString ProductionLineModel::othersQuestion() const
{
    QStringList named;
    for (const QString &port : m_othersAwaiting) {
        const QString adapter = m_state ? m_state->portDescription(port) : QString();
        named << (adapter.isEmpty() ? port : QStringLiteral("%1 (%2)").arg(port, adapter));
    }
    return linetext::notOnBoardAdapters(named, m_work.flash);
}

void ProductionLineModel::stop()
{
    if (!running())
        return;
    // Boards plugged in while it stops wait for a start; the switch stays as the operator set it.
    m_stopping = true;
    setOthersAwaiting({});
    emit runningChanged();
    emit tilesChanged();
    m_batch->stop();
}

int ProductionLineModel::rowOf(const QString &port) const
{
    const auto it = std::find_if(m_tiles.begin(), m_tiles.end(), [&port](const Tile &t) { return t.port == port; });
    return it == m_tiles.end() ? -1 : static_cast<int>(it - m_tiles.begin());
}

QVariant ProductionLineModel::valueAt(int row, const QString &role) const
{
    return data(index(row), roles().key(role.toUtf8(), -1));
}

int ProductionLineModel::rowFor(const QString &port) const
{
    const auto after = std::find_if(m_tiles.begin(), m_tiles.end(),
                                    [&port](const Tile &t) { return portBefore(port, t.port); });
    return static_cast<int>(after - m_tiles.begin());
}
