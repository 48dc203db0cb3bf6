#pragma once
#include "passrecord.h"

#include <QString>

#include <functional>
#include <vector>

// One device of the history as the view shows it; `station` is "" for data.json's rows.
struct HistoryRow {
    QString id, mac, hash, uploaded, station;
};

// A piece of the history a paged source gave.
struct HistoryPage {
    std::vector<HistoryRow> rows;
    // Every row the search matches; -1 when it is not known yet.
    qint64 matching = -1;
    // Why there are no rows; "" when the source answered.
    QString problem;
};

// Where the history's rows come from when it is read a page at a time, away from the
// window's thread: every call returns at once and answers exactly once, later, on the
// window's thread.
class HistorySource
{
public:
    using PageDone = std::function<void(HistoryPage page)>;
    // How an export went: the rows written, or why the file was not.
    struct Exported {
        qint64 rows = 0;
        QString error; // "" when the file was written
    };
    using ExportDone = std::function<void(const Exported &exported)>;
    // A device's passes, newest first, or why there are none ("" when the source answered).
    struct Passes {
        std::vector<PassRecord> passes;
        QString problem;
    };
    using PassesDone = std::function<void(const Passes &passes)>;

    virtual ~HistorySource() = default;
    // `limit` rows after the first `offset`, newest first, whose id, MAC or hash holds `search`
    // in any case; a page of fewer rows also says how many match (it is the last).
    virtual void page(const QString &search, qint64 offset, int limit, PageDone done) = 0;
    // How many rows `search` finds, as page() finds them, in the page's `matching` (without
    // rows). Counting a million rows takes a while: a count asked for before the previous one
    // began replaces it, and it never holds up a page.
    virtual void count(const QString &search, PageDone done) = 0;
    // Writes every row that `search` finds, as page() does, as the history's CSV to `path`,
    // replacing the file only when it is whole.
    virtual void exportCsv(const QString &search, const QString &path, ExportDone done) = 0;
    // Every pass on record of device `id`, newest first.
    virtual void passesOf(const QString &id, PassesDone done) = 0;
};
