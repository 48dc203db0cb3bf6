#pragma once
#include "passreport.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

// The line's shared registry of devices on a database server: one row per device, whatever
// the number of stations that configured it. Every call blocks until the server answers, so
// the window calls it only from a worker thread; one object is used by one thread at a time.
class SharedRegistry
{
public:
    // One device as every station sees it. `uploaded` is the registry's UTC time text
    // ("2026-03-01T14:05:09Z"), which sorts by time; `config` is the exact text of the device
    // configuration sent to the board, `widget` the exact compact text of the widget
    // description whose SHA-256 is `hash`.
    struct Row {
        QString id, mac, hash, uploaded, station, config, widget;
    };
    // Rows of the history, newest first, without their config and widget texts.
    struct Page {
        std::vector<Row> rows;
        // Every row the search matches; -1 when it was not asked for.
        qint64 total = -1;
    };

    // What became of one record sent to the server.
    enum class UpsertOutcome {
        stored,      // the device's row now holds this record
        unchanged,   // the server holds a newer record of this device: this one changed nothing
        refused,     // the server refused this record itself (a constraint, a text it cannot
                     // take): sending it again cannot help; the connection stays usable
        unreachable, // not sent, or not answered in time: the connection is closed; try later
    };
    struct UpsertResult {
        UpsertOutcome outcome = UpsertOutcome::unreachable;
        // The server has this record or a newer one of the device.
        explicit operator bool() const
        {
            return outcome == UpsertOutcome::stored || outcome == UpsertOutcome::unchanged;
        }
    };

    virtual ~SharedRegistry() = default;

    // Opens the connection (closing one that is open) and makes sure the tables exist in the
    // version this program knows. `password` "" leaves it to the client library's password
    // or service file. False with `error` saying what to do: an address that is not a
    // connection URI or that holds a password, a refused login, a server that cannot be
    // reached, tables of a newer version.
    virtual bool open(const QString &uri, const QString &password, QString *error) = 0;
    virtual bool isOpen() const = 0;
    virtual void close() = 0;

    // Records the device; a row of the same id changes only when this one is as new or newer
    // by the server's clock. `error` says why when the server does not have it (refused or
    // unreachable), and who holds the newer record when this one changed nothing. A text
    // holding U+0000 is refused without being sent.
    virtual UpsertResult upsert(const Row &row, QString *error) = 0;
    // The row of `id` with its texts; none when there is no such device or on an error
    // (then `error` is set).
    virtual std::optional<Row> find(const QString &id, QString *error) = 0;
    // `limit` rows after the first `offset`, newest first, whose id, MAC or hash holds `search`
    // (any case; "" for all); with `withTotal` also how many match. None on an error.
    virtual std::optional<Page> page(const QString &search, qint64 offset, int limit, bool withTotal,
                                     QString *error) = 0;
    // Hands every row (without config and widget) whose id, MAC or hash holds `search`, as
    // page() finds them ("" for all), newest first, to `each` one at a time as the server sends
    // it; `each` returns false to stop. False on an error or when stopped.
    virtual bool forEachRow(const QString &search, const std::function<bool(const Row &row)> &each,
                            QString *error) = 0;

    // Records one pass of a board in `passes`, which is only ever added to. `pass.recordedAt`
    // is the station's time of its end; the server stores its own clock's instant, less how
    // long the record waited on the station. Outcomes as upsert() (never unchanged).
    virtual UpsertResult recordPass(const PassRecord &pass, QString *error) = 0;
    // The passes of device `id`, newest first, `recordedAt` as the server stored it; none on
    // an error.
    virtual std::optional<std::vector<PassRecord>> passesOf(const QString &id, QString *error) = 0;
    // What the line knew of device `id` before this pass: its passes and the MAC its row holds.
    virtual std::optional<EarlierPasses> earlierPasses(const QString &id, QString *error) = 0;
    // The line's yield from `since` (UTC text, "" for all) up to now, of `station` ("" for all),
    // counted as passReport() counts; none on an error.
    virtual std::optional<PassReport> report(const QString &since, const QString &station, QString *error) = 0;

    // Bounds every statement, the login included: one not answered within `milliseconds`
    // ends as unreachable and the connection is closed.
    virtual void setTimeLimit(int milliseconds) = 0;
    // Ends a statement under way on another thread as soon as it can (safe from any thread).
    virtual void interrupt() = 0;
};

// The text of a connection URI that the program refuses, with where the password goes instead.
QString sharedRegistryPasswordRefusal();
