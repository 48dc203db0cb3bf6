/*
 * Turns the state of each board pass and of the batch into the words and values that the view
 * shows. A request for one role of one row goes through data(), which reads the tile and its pass
 * and leaves the longer wording to stageText() and headline(). Both of those test the special
 * failures before the general one, so the order of their tests decides what is said. A tile may
 * have no pass, and it then counts as idle. Batch counters, log path and outbox count are asked
 * for afresh at each call.
 */
#include "productionlinemodel.h"

#include "configstate.h"
#include "linetexts.h"
#include "lineworktexts.h"
#include "outboxdelivery.h"
#include "outboxwatch.h"
#include "porttexts.h"
#include "stationbatch.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>

// What the tiles and the view say: each tile's words, the counters' sentence, the station
// log's place and the records waiting in the outbox.

namespace {

// A board's stage as its tile says it.
QString stageWords(BoardPass::Stage stage)
{
    using Stage = BoardPass::Stage;
    // There is no default label, so a compiler that checks enum switches can report a stage left
    // without words. The empty return below only serves a value outside the enum.
    switch (stage) {
    case Stage::idle: return QStringLiteral("Ready");
    case Stage::flashing: return QStringLiteral("Flashing");
    case Stage::restarting: return QStringLiteral("Restarting");
    case Stage::identifying: return QStringLiteral("Identifying");
    case Stage::uploading: return QStringLiteral("Uploading");
    case Stage::registering: return QStringLiteral("Registering");
    case Stage::done: return QStringLiteral("Done");
    case Stage::failed: return QStringLiteral("Failed");
    }
    return {};
}

const QString heldByMainScreen = QStringLiteral("In use by the main screen");
// As the main screen says it of a port that appeared.
const QString heldByAnotherProgram = porttext::inUseByAnotherProgram.left(1).toUpper()
                                     + porttext::inUseByAnotherProgram.mid(1);
const QString resultDone = QStringLiteral("done");
const QString resultFailed = QStringLiteral("failed");
const QString resultStopped = QStringLiteral("stopped");
// Also works as a marker: rateWords() compares against it to know that there is no rate to put in
// the sentence.
const QString noRate = QStringLiteral("\u2014");

// Parts of the counters' sentence; a new counter is a new part.
QString doneWords(int done)
{
    return QStringLiteral("%1 done").arg(done);
}
QString failedWords(int failed)
{
    return QStringLiteral("%1 failed").arg(failed);
}
QString stoppedWords(int stopped)
{
    return QStringLiteral("%1 stopped").arg(stopped);
}
QString rerunWords(int reruns)
{
    // Only exactly one takes the singular, so zero reads "0 re-runs".
    return reruns == 1 ? QStringLiteral("1 re-run") : QStringLiteral("%1 re-runs").arg(reruns);
}
QString reworkWords(int reworks)
{
    return QStringLiteral("%1 rework").arg(reworks);
}
QString rateWords(const QString &boardsPerHour)
{
    return boardsPerHour == noRate ? QStringLiteral("no boards per hour yet")
                                   : QStringLiteral("%1 boards per hour").arg(boardsPerHour);
}

QString folderNotOpened(const QString &folder)
{
    return QStringLiteral("The desktop could not show the folder %1").arg(folder);
}

} // namespace

QVariant ProductionLineModel::data(const QModelIndex &index, int role) const
{
    // Rows at or past count() get an empty variant before m_tiles is indexed.
    if (!index.isValid() || index.row() >= count())
        return {};
    const Tile &tile = m_tiles[static_cast<std::size_t>(index.row())];
    const BoardPass *pass = tile.pass;
    using Stage = BoardPass::Stage;
    // A missing pass becomes idle here. Any other stage therefore proves that there is a pass,
    // which is why the cases below that test for flashing or failed use the pointer without a
    // check of their own.
    const Stage stage = pass ? pass->stage() : Stage::idle;
    switch (role) {
    case PortRole: return tile.port;
    case AdapterRole: return tile.adapter;
    case StageTextRole: return stageText(tile);
    // -1 stands for no progress at all. While flashing, a negative value from the pass is raised
    // to 0, so the two cases stay apart.
    case ProgressRole: return stage == Stage::flashing ? std::max(0, pass->progress()) : -1;
    case DeviceIdRole: return pass ? pass->deviceid() : QString();
    case MacRole: return pass ? pass->macaddress() : QString();
    case ResultRole:
        // A stopped pass is also in the failed stage; stopped() tells the two apart. Stages before
        // the end give an empty result.
        if (stage == Stage::failed)
            return pass->stopped() ? resultStopped : resultFailed;
        return stage == Stage::done ? resultDone : QString();
    case ReasonRole: return stage == Stage::failed ? pass->result() : QString();
    case DuplicateOfRole: return pass ? pass->duplicateOf() : QString();
    case StartableRole: return mayStart(tile);
    case HasRunRole: return stage != Stage::idle;
    case MainScreenHasRole: return mainScreenHas(tile.port);
    case RemovedRole: return tile.removed;
    case CanRerunRole: return mayRerun(tile);
    case HeadlineRole: return headline(tile);
    case ReworkRole: return pass && pass->rework() ? QString::fromStdString(reworkText(pass->earlier())) : QString();
    case ConflictRole: return pass && pass->conflict();
    default: return {};
    }
}

// The first test that fits wins, so moving one changes the text of tiles that match several.
QString ProductionLineModel::stageText(const Tile &tile) const
{
    const BoardPass *pass = tile.pass;
    using Stage = BoardPass::Stage;
    const Stage stage = pass ? pass->stage() : Stage::idle;
    if (stage == Stage::idle && mainScreenHas(tile.port))
        return heldByMainScreen;
    // A running pass keeps its own stage words whatever heldElsewhere() says. A pass that no
    // longer runs does not: while the port is held, this text takes the place of its result.
    if (!(pass && pass->running()) && heldElsewhere(tile.port))
        return heldByAnotherProgram;
    // A progress of 40 reads "Flashing 40 %"; a negative one falls through to plain "Flashing".
    if (stage == Stage::flashing && pass->progress() >= 0)
        return QStringLiteral("%1 %2 %").arg(stageWords(stage)).arg(pass->progress());
    // Removal is tested before stopping, so a tile that is both reads as removed.
    if (stage == Stage::failed && tile.removed)
        return linetext::boardRemoved(pass->failedStageName(), pass->leftText());
    if (stage == Stage::failed && pass->stopped())
        return linetext::stopped(pass->result());
    // Both places are filled by one arg() call, so a "%1" inside the stage name or the reason is
    // left as it is.
    if (stage == Stage::failed)
        return QStringLiteral("Failed while %1: %2").arg(pass->failedStageName(), pass->result());
    return stageWords(stage);
}

QString ProductionLineModel::boardsPerHour() const
{
    if (m_batch->doneCount() == 0)
        return noRate;
    // Rounded to a whole number: 57.6 becomes "58".
    return QString::number(m_batch->boardsPerHour(), 'f', 0);
}

// Tests failures in the same order as stageText(), with conflict added before the general case. As
// they come first here, a port held by another program does not hide a failure in the headline,
// though it does in stageText().
QString ProductionLineModel::headline(const Tile &tile) const
{
    const BoardPass *pass = tile.pass;
    if (pass && pass->stage() == BoardPass::Stage::failed && tile.removed)
        return linetext::removedHeadline;
    if (pass && pass->stage() == BoardPass::Stage::failed && pass->stopped())
        return linetext::stoppedHeadline;
    if (pass && pass->stage() == BoardPass::Stage::failed && pass->conflict())
        return lineworktext::conflictHeadline;
    // The bare word only; the reason is available through ReasonRole.
    if (pass && pass->stage() == BoardPass::Stage::failed)
        return stageWords(pass->stage());
    return stageText(tile);
}

// With 12 done, 1 failed, 0 stopped, 1 re-run, 2 rework and a rate of 58 this gives "12 done, 1
// failed, 0 stopped, 1 re-run, 2 rework; 58 boards per hour".
QString ProductionLineModel::countersText() const
{
    const QStringList counts{doneWords(done()), failedWords(failed()), stoppedWords(stopped()), rerunWords(reruns()),
                             reworkWords(reworks())};
    return counts.join(QStringLiteral(", ")) + QStringLiteral("; ") + rateWords(boardsPerHour());
}

QString ProductionLineModel::logPath() const
{
    const QString path = m_batch->logPath();
    return path.isEmpty() ? QString() : QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

bool ProductionLineModel::openLogFolder()
{
    // The folder keeps Qt's forward slashes for the URL and gets the platform's separators only in
    // the notice.
    const QString folder = QFileInfo(m_batch->logPath()).absolutePath();
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        return true;
    if (m_state)
        emit m_state->notice(folderNotOpened(QDir::toNativeSeparators(folder)));
    return false;
}

int ProductionLineModel::outboxWaiting() const
{
    // A negative count is shown as zero, which also keeps outboxText() empty.
    return std::max(0, m_outbox->waiting());
}

QString ProductionLineModel::outboxText() const
{
    const int waiting = outboxWaiting();
    return waiting > 0 ? sharedOutboxWaitingNotice(waiting) : QString();
}
