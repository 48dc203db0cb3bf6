/*
 * Runs a batch of board passes from the command line, prints what happens to each, and turns the
 * outcome into an exit status. run() connects a Printer and its own handlers to the passes'
 * signals, starts the batch and stays in an event loop until all have finished. Then come the
 * summary table, a bounded wait for records still on their way to the shared registry, and the
 * status. Results go to standard output as text or JSON lines, while notices and complaints go to
 * standard error.
 */
#include "batchrun.h"

#include "boardpass.h"
#include "command.h"
#include "devicecli.h"
#include "itemsjson.h"
#include "linetexts.h"
#include "outboxdelivery.h"
#include "stationbatch.h"
#include "stopsignals.h"
#include "terminaltext.h"

#include <nlohmann/json.hpp>

#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <array>
#include <iostream>
#include <utility>
#include <vector>

namespace batchrun {

namespace {

// A completed upload whose device data.json does not hold, or the shared registry refused.
constexpr int notRecordedStatus = 3;

// How long the program waits, once every pass ended, for their records to reach the shared
// registry; what has not gone by then waits in the outbox.
constexpr int sharedDeliveryWaitMs = 60000;

std::string text(const QString &value)
{
    return value.toStdString();
}

// Why the pass failed, with what to do on the command line.
std::string reason(const BoardPass &pass)
{
    // A port that could not be opened is explained by the port error alone; the pass's result text
    // is not used.
    if (pass.openError() != PortOpenError::none)
        return devicecli::cannotOpenPort(text(pass.port()), pass.openError());
    if (pass.timedOut())
        return text(pass.result()) + ", or give a longer --timeout";
    return text(pass.result());
}

// A pass ended by a stop did not fail: its board holds what the reason says.
std::string endWord(const BoardPass &pass)
{
    return pass.stopped() ? "stopped" : "failed";
}

std::string resultText(const BoardPass &pass)
{
    // A failed pass that was also not recorded reads "failed: REASON (not recorded in data.json:
    // WHY)"; a completed one starts with its result text.
    std::string result = pass.completed() ? text(pass.result()) : endWord(pass) + ": " + reason(pass);
    if (const auto why = pass.notRecorded())
        result += " (not recorded in data.json: " + text(*why) + ")";
    return result;
}

void printJson(const nlohmann::ordered_json &line)
{
    // Flushed after each object, so a program reading the pipe gets it at once.
    std::cout << terminalJson(compactJson(line)) << std::endl;
}

// The members upload --json prints for a port that ended.
void addResult(nlohmann::ordered_json &line, const BoardPass &pass)
{
    line["deviceid"] = text(pass.deviceid());
    line["macaddress"] = text(pass.macaddress());
    line["devicekey"] = text(pass.devicekey());
    line["completed"] = pass.completed();
    line["recorded"] = pass.recorded();
    // Holds the bare reason on failure, without the "failed:" the text form puts before it, since
    // "completed" already tells the two apart.
    line["result"] = pass.completed() ? text(pass.result()) : reason(pass);
    if (const auto why = pass.notRecorded())
        line["registryError"] = text(*why);
}

// What a station's pass adds to its last object: what the line knew of the board, and the
// work's recipe and operator.
void addRecord(nlohmann::ordered_json &line, const BoardPass &pass, const StationWork &work)
{
    // Written even when it is 0, like the recipe and operator when they are empty; the keys in
    // between appear only when they apply.
    line["earlierPasses"] = pass.earlier().count;
    if (pass.rework())
        line["rework"] = reworkText(pass.earlier());
    if (pass.conflict())
        line["conflict"] = text(pass.conflictText());
    if (!pass.earlierUnknown().isEmpty())
        line["earlierUnknown"] = text(pass.earlierUnknown());
    line["recipe"] = text(work.recipe);
    line["operator"] = text(work.operatorName);
}

// Turns the passes' signals into output. In the stages style stage() prints every step including
// the last, and ended() stays silent; in the other styles ended() prints one result for each port.
class Printer
{
public:
    Printer(StationBatch &batch, const Printing &printing) : m_batch(batch), m_printing(printing) {}

    void watch(BoardPass &pass)
    {
        QObject::connect(&pass, &BoardPass::notice, &pass, [this, &pass](const QString &notice) {
            // The port is named only when the batch has several, as with one there is nothing to
            // tell apart.
            const std::string where = m_batch.passes().size() > 1 ? text(pass.port()) + ": " : std::string();
            std::cerr << m_printing.command << ": " << terminalText(where + text(notice)) << "\n";
        });
        if (m_printing.style != Style::stages)
            return;
        QObject::connect(&pass, &BoardPass::stageChanged, &pass, [this, &pass] { stage(pass); });
        QObject::connect(&pass, &BoardPass::progressChanged, &pass, [this, &pass] {
            // Progress counts only while flashing, and a negative value is no percentage to show.
            if (pass.stage() == BoardPass::Stage::flashing && pass.progress() >= 0)
                stage(pass);
        });
        QObject::connect(&pass, &BoardPass::identified, &pass, [this, &pass] {
            if (m_printing.json)
                return; // the next stage's object carries the identity
            std::string line = text(pass.port()) + ": identified " + text(pass.deviceid());
            if (pass.duplicate())
                line += " (met before in this batch, on " + text(pass.duplicateOf()) + ")";
            std::cout << terminalText(line) << std::endl;
        });
        // A conflict is said by the failure it ends the pass with.
        QObject::connect(&pass, &BoardPass::earlierChanged, &pass, [this, &pass] {
            if (m_printing.json)
                return; // the port's last object carries it
            if (pass.rework())
                std::cout << terminalText(text(pass.port()) + ": " + reworkText(pass.earlier())) << std::endl;
            if (!pass.earlierUnknown().isEmpty())
                std::cout << terminalText(text(pass.port()) + ": " + text(linetext::earlierUnknown(pass.earlierUnknown())))
                          << std::endl;
        });
    }

    void ended(const BoardPass &pass)
    {
        // The done or failed stage has already printed the result, so printing here would repeat
        // it.
        if (m_printing.style == Style::stages)
            return; // its stage line said it
        if (m_printing.json) {
            nlohmann::ordered_json line;
            line["port"] = text(pass.port());
            addResult(line, pass);
            printJson(line);
        } else if (m_batch.passes().size() > 1) {
            std::cout << terminalText(text(pass.port()) + ": " + resultText(pass)) << std::endl;
        } else {
            // One port prints as it always did: the completion text, or the reason on stderr.
            if (pass.completed())
                std::cout << terminalText(text(pass.result())) << std::endl;
            else if (pass.stopped())
                std::cerr << m_printing.command << ": " << terminalText(endWord(pass) + ": " + reason(pass)) << "\n";
            else
                std::cerr << m_printing.command << ": " << terminalText(reason(pass)) << "\n";
            if (const auto why = pass.notRecorded())
                std::cerr << m_printing.command
                          << ": the device was not recorded in data.json: " << terminalText(text(*why)) << "\n";
        }
    }

    void summary() const
    {
        // JSON readers get no table, and a single upload has already said everything in its one
        // line.
        if (m_printing.json || (m_printing.style == Style::upload && m_batch.passes().size() < 2))
            return;
        const bool stages = m_printing.style == Style::stages;
        std::vector<std::vector<std::string>> rows{{"PORT", "DEVICE ID", "MAC"}};
        if (stages)
            rows.front().push_back("STAGE");
        rows.front().push_back("RESULT");
        for (const BoardPass *pass : m_batch.passes()) {
            std::vector<std::string> row{terminalText(text(pass->port())), terminalText(text(pass->deviceid())),
                                         terminalText(text(pass->macaddress()))};
            if (stages)
                row.push_back(text(BoardPass::stageText(pass->stageReached())));
            row.push_back(terminalText(resultText(*pass)));
            rows.push_back(std::move(row));
        }
        // The last column gets no width: it ends the line and needs no padding.
        std::vector<std::size_t> width(rows.front().size() - 1);
        for (const auto &row : rows)
            for (std::size_t c = 0; c < width.size(); ++c)
                width[c] = std::max(width[c], row[c].size());
        std::cout << "\n";
        for (const auto &row : rows) {
            std::string line;
            // Pads each cell to the widest in its column plus two spaces. With a widest port of 12
            // characters, the heading PORT is followed by 12 - 4 + 2 = 10 spaces.
            for (std::size_t c = 0; c < width.size(); ++c)
                line += row[c] + std::string(width[c] - row[c].size() + 2, ' ');
            std::cout << line << row.back() << "\n";
        }
        const StationWork &work = m_batch.work();
        if (!work.recipe.isEmpty())
            std::cout << "recipe: " << terminalText(text(work.recipe)) << "\n";
        if (!work.operatorName.isEmpty())
            std::cout << "operator: " << terminalText(text(work.operatorName)) << "\n";
        std::cout << std::flush;
    }

private:
    void stage(const BoardPass &pass)
    {
        const BoardPass::Stage now = pass.stage();
        const bool flashing = now == BoardPass::Stage::flashing;
        // Entering a stage and a progress report can bring the same number twice; the second is
        // dropped. The stage is compared too because a pass not seen before reads as progress 0 in
        // the map, and its first "flashing 0 %" would otherwise be lost.
        if (flashing && pass.progress() == m_lastProgress[&pass] && m_lastStage[&pass] == now)
            return;
        m_lastStage[&pass] = now;
        m_lastProgress[&pass] = pass.progress();
        // Idle is remembered above but not printed, so flashing that follows it is printed even at
        // the same percentage.
        if (now == BoardPass::Stage::idle)
            return;
        const std::string port = text(pass.port());
        if (m_printing.json) {
            nlohmann::ordered_json line;
            line["port"] = port;
            line["stage"] = text(pass.stageName());
            // Only these two stages end a pass, so only their objects carry the result.
            const bool ended = now == BoardPass::Stage::done || now == BoardPass::Stage::failed;
            if (ended) {
                addResult(line, pass);
                if (now == BoardPass::Stage::failed)
                    line["failedStage"] = text(pass.failedStageName());
                if (pass.stopped())
                    line["stopped"] = true;
                if (m_batch.work().upload)
                    addRecord(line, pass, m_batch.work());
            } else {
                // Left out until the board has given at least one of the two, so early objects
                // hold no empty identity.
                if (!pass.deviceid().isEmpty() || !pass.macaddress().isEmpty()) {
                    line["deviceid"] = text(pass.deviceid());
                    line["macaddress"] = text(pass.macaddress());
                }
                // The number is passed on as it is, whereas the text form below shows a negative
                // one as 0.
                if (flashing)
                    line["progress"] = pass.progress();
            }
            if (pass.duplicate())
                line["duplicateOf"] = text(pass.duplicateOf());
            printJson(line);
            return;
        }
        std::string line = port + ": ";
        if (flashing)
            line += "flashing " + std::to_string(std::max(pass.progress(), 0)) + " %";
        else if (now == BoardPass::Stage::failed)
            line += endWord(pass) + " while " + text(pass.failedStageName()) + ": " + reason(pass);
        else
            line += text(pass.stageName());
        std::cout << terminalText(line) << std::endl;
    }

    StationBatch &m_batch;
    Printing m_printing;
    // What stage() last saw of each pass, keyed by the pass's address.
    std::map<const BoardPass *, int> m_lastProgress;
    std::map<const BoardPass *, BoardPass::Stage> m_lastStage;
};

} // namespace

// Waits until every pass's record has gone to the shared registry or waits in the outbox
// (where each is from before its pass ended), at most `milliseconds`.
void awaitSharedDeliveries(const StationBatch &batch, int milliseconds)
{
    const auto delivering = [&batch] {
        // Held in a local so that begin() and end() belong to the same list.
        const auto passes = batch.passes();
        return std::any_of(passes.begin(), passes.end(), [](const BoardPass *p) { return p->sharedRegistryDelivering(); });
    };
    // With nothing on its way no idle signal need come, and the loop would sit until the timer ran
    // out.
    if (!delivering())
        return;
    QEventLoop loop;
    // Each pass that goes idle has all of them checked again, so the loop ends with the last one,
    // not the first.
    for (BoardPass *pass : batch.passes())
        QObject::connect(pass, &BoardPass::sharedRegistryIdle, &loop, [&loop, &delivering] {
            if (!delivering())
                loop.quit();
        });
    // The loop is the timer's context, so a timer still pending when the loop object goes away
    // does nothing.
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Returns failure if a pass did not complete. Otherwise it returns ok, or the not-recorded status
// when recordedMatters is set and a record is missing or was refused. Call it with a batch that
// has not been started.
int run(StationBatch &batch, const Printing &printing, bool recordedMatters)
{
    Printer printer(batch, printing);
    for (BoardPass *pass : batch.passes())
        printer.watch(*pass);
    // Filled by whichever pass last found the registry unreachable, and used only to explain the
    // outbox notice below.
    QString sharedError;
    bool sharedRefused = false;
    for (BoardPass *pass : batch.passes()) {
        QObject::connect(pass, &BoardPass::sharedRegistryUnreachable,
                         [&sharedError](const QString &error) { sharedError = error; });
        // Its notice says so, with the server's reason.
        QObject::connect(pass, &BoardPass::sharedRegistryRefused, [&sharedRefused] { sharedRefused = true; });
    }
    QEventLoop loop;
    QObject::connect(&batch, &StationBatch::passFinished, &loop, [&printer](BoardPass *pass) { printer.ended(*pass); });
    QObject::connect(&batch, &StationBatch::allFinished, &loop, [&loop] { loop.quit(); });
    QObject::connect(&batch, &StationBatch::logFailed, &loop, [&printing](const QString &error) {
        std::cerr << printing.command << ": cannot write the station log: " << terminalText(text(error)) << "\n";
    });
    // Told to stop, every pass ends now, a flasher with it (it would otherwise go on holding
    // its port), and the table still says what became of each board.
    bool told = false;
    // The message is printed for the first stop only, but each further one still interrupts the
    // batch.
    const StopSignals stop([&] {
        if (!std::exchange(told, true))
            std::cerr << printing.command << ": interrupted: ending every pass and its flasher\n";
        batch.interrupt();
    });
    // Started only after every handler is connected, so a pass that ends inside this call is still
    // printed.
    batch.startAll();
    if (batch.running()) // quit() before exec() would not end it
        loop.exec();
    printer.summary();
    // Said once for all ports; the exit status stays the upload's own.
    if (printing.sharedRegistry) {
        // The outbox is counted after this wait, so records delivered meanwhile are not reported
        // as waiting.
        awaitSharedDeliveries(batch, sharedDeliveryWaitMs);
        if (const int waiting = sharedOutboxCount(sharedOutboxPath()))
            std::cerr << printing.command << ": " << terminalText(text(sharedOutboxWaitingNotice(waiting)))
                      << "; daz-uvezer-cli registry sync sends them"
                      << (sharedError.isEmpty() ? std::string() : " (" + terminalText(text(sharedError)) + ")")
                      << "\n";
    }

    const auto passes = batch.passes();
    const auto all = [&passes](auto test) { return std::all_of(passes.begin(), passes.end(), test); };
    // Tested first, so an incomplete pass outweighs a missing record: with one port failed and
    // another completed but not recorded, the status is failure.
    if (!all([](const BoardPass *p) { return p->completed(); }))
        return cliexit::failure;
    if (!recordedMatters)
        return cliexit::ok;
    // Both conditions must hold for ok: one refusal by the shared registry gives the not-recorded
    // status even when every pass counts as recorded.
    return all([](const BoardPass *p) { return p->recorded(); }) && !sharedRefused ? cliexit::ok : notRecordedStatus;
}

} // namespace batchrun
