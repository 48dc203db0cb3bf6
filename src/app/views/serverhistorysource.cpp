/*
 * Runs each history query as a job on a worker that holds a registry connection, so the window's
 * thread does not wait for the server. A query first passes whenReady(), which holds it until the
 * password is known, then posts a job carrying copies of the address, password and callback. The
 * job connects if needed, reads, and sends its result back through answer(). Pages, exports and
 * pass lookups share one worker; counts use the other. Jobs hold only a weak pointer to the
 * source's alive token, so they do not depend on the source still existing.
 */
#include "serverhistorysource.h"

#include "atomicfile.h"
#include "credentialstore.h"
#include "registryworker.h"
#include "save.h"
#include "sharedregistry.h"
#include "sharedrows.h"

#include <QCoreApplication>

namespace {

// Hands `done` the answer on the window's thread, unless the source went away meanwhile.
template <typename Answer, typename Done>
void answer(const std::weak_ptr<int> &alive, const Done &done, const Answer &value)
{
    // Without an application object there is no thread to hand the answer to, so it is dropped.
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    // This is called from a worker job. The queued call copies the callback and the value, since
    // the job's own locals are gone by the time it runs.
    QMetaObject::invokeMethod(
            app, [alive, done, value] {
                // The token is tested when the call runs, not when it is queued, so a source
                // destroyed in between is noticed.
                if (alive.lock())
                    done(value);
            },
            Qt::QueuedConnection);
}

// A connection that broke is opened again for the next query.
bool connected(SharedRegistry &registry, const QString &uri, const QString &password, QString *error)
{
    // An open connection skips open(), and then the error text stays as it was.
    return registry.isOpen() || registry.open(uri, password, error);
}

// The braces fill the result by position, so the order of these values matters.
HistoryRow historyRow(const SharedRegistry::Row &row)
{
    return {row.id, row.mac, row.hash, row.uploaded, row.station};
}

// Replaces the file only when every row is in it and on the disk; a full disk is said.
HistorySource::Exported writeCsv(SharedRegistry &registry, const QString &search, const QString &path)
{
    // Kept apart from the write result because only a failed read calls for a new connection; a
    // full disk does not.
    bool readingFailed = false;
    HistorySource::Exported exported;
    const bool written = writeFileAtomicallyStreamed(
            path,
            [&](const PieceWriter &write, QString *reason) {
                const std::string header = sharedCsvHeader();
                bool ok = write(QByteArrayView(header.data(), static_cast<qsizetype>(header.size())));
                const bool read = ok && registry.forEachRow(
                        search,
                        [&](const SharedRegistry::Row &row) {
                            const RegistryEntry entry{row.id.toStdString(), row.hash.toStdString(),
                                                      row.mac.toStdString(), row.uploaded.toStdString()};
                            const std::string line = sharedCsvLine(entry, row.station.toStdString());
                            // A write that failed ends the reading.
                            ok = write(QByteArrayView(line.data(), static_cast<qsizetype>(line.size())));
                            // Counts only lines the writer accepted, so the number can be above
                            // zero even when the export ends with an error.
                            exported.rows += ok ? 1 : 0;
                            return ok;
                        },
                        reason);
                // If the write of the third row fails, ok is false, so this stays false: the
                // connection is kept and the row count is 2.
                readingFailed = ok && !read;
                return ok && read;
            },
            &exported.error);
    // Closing makes the next connected() open the registry again.
    if (readingFailed)
        registry.close();
    // Callers can tell a failed export by its error text, so it must not be empty.
    if (!written && exported.error.isEmpty())
        exported.error = QStringLiteral("the file was not written");
    return exported;
}

} // namespace

ServerHistorySource::ServerHistorySource(const QString &uri, CredentialStore *credentials,
                                         std::unique_ptr<SharedRegistry> registry, std::unique_ptr<SharedRegistry> counter)
    : m_uri(uri)
    , m_credentials(credentials)
    , m_worker(std::make_unique<RegistryWorker>(std::move(registry)))
    , m_counter(std::make_unique<RegistryWorker>(std::move(counter)))
{
}

// Defined here because the header only forward-declares RegistryWorker, and unique_ptr needs the
// complete type to delete it. The alive token is declared last and so is destroyed first, before
// the workers.
ServerHistorySource::~ServerHistorySource() = default;

void ServerHistorySource::whenReady(std::function<void()> go)
{
    if (m_passwordKnown) {
        go();
        return;
    }
    // Queued before the password is asked for: without a credential store takePassword() runs at
    // once and must find this query in the list.
    m_waiting.push_back(std::move(go));
    if (m_asking)
        return;
    m_asking = true;
    if (!m_credentials) {
        takePassword(QString());
        return;
    }
    const std::weak_ptr<int> alive = m_alive;
    // The store may answer after the source is gone, so the token is checked before this is used.
    m_credentials->read(credentialkeys::registryPassword, [this, alive](const CredentialStore::ReadResult &result) {
        if (alive.lock())
            takePassword(result.value.value_or(QString()));
    });
}

void ServerHistorySource::takePassword(const QString &password)
{
    m_password = password;
    // Set before the waiting queries run, so a query made from inside one of them starts at once
    // instead of joining the list.
    m_passwordKnown = true;
    auto waiting = std::move(m_waiting);
    m_waiting.clear();
    for (auto &go : waiting)
        go();
}

void ServerHistorySource::page(const QString &search, qint64 offset, int limit, PageDone done)
{
    whenReady([this, search, offset, limit, done = std::move(done)] {
        const std::weak_ptr<int> alive = m_alive;
        m_worker->post([alive, done, search, offset, limit, uri = m_uri, password = m_password](SharedRegistry &registry) {
            HistoryPage page;
            QString error;
            std::optional<SharedRegistry::Page> read;
            // The total of a million rows takes far longer than a page: it is counted apart,
            // when this page does not already show where the rows end.
            if (connected(registry, uri, password, &error))
                read = registry.page(search, offset, limit, false, &error);
            if (read) {
                // A short page shows the end of the rows: offset 100 with limit 50 and 20 rows
                // read gives 120. A full page leaves the total unset for count().
                if (read->rows.size() < static_cast<std::size_t>(limit))
                    page.matching = offset + static_cast<qint64>(read->rows.size());
                page.rows.reserve(read->rows.size());
                for (const SharedRegistry::Row &row : read->rows)
                    page.rows.push_back(historyRow(row));
            } else {
                registry.close();
                page.problem = error;
            }
            answer(alive, done, page);
        });
    });
}

void ServerHistorySource::count(const QString &search, PageDone done)
{
    // Numbered when asked, even if the password is still awaited. If counts 2 and 3 are asked
    // while 1 runs, job 2 finds 3 here and returns without calling its callback.
    const int number = ++*m_counts;
    whenReady([this, search, number, done = std::move(done)] {
        const std::weak_ptr<int> alive = m_alive;
        m_counter->post([alive, done, search, number, counts = m_counts, uri = m_uri,
                         password = m_password](SharedRegistry &registry) {
            if (number != counts->load())
                return;
            HistoryPage page;
            std::optional<SharedRegistry::Page> read;
            if (connected(registry, uri, password, &page.problem))
                read = registry.page(search, 0, 0, true, &page.problem);
            if (read) {
                page.matching = read->total;
            } else {
                registry.close();
            }
            answer(alive, done, page);
        });
    });
}

void ServerHistorySource::exportCsv(const QString &search, const QString &path, ExportDone done)
{
    whenReady([this, search, path, done = std::move(done)] {
        const std::weak_ptr<int> alive = m_alive;
        m_worker->post([alive, done, search, path, uri = m_uri, password = m_password](SharedRegistry &registry) {
            Exported exported;
            // A failed connection leaves the row count at its default and the file at the path
            // untouched.
            if (connected(registry, uri, password, &exported.error))
                exported = writeCsv(registry, search, path);
            answer(alive, done, exported);
        });
    });
}

void ServerHistorySource::passesOf(const QString &id, PassesDone done)
{
    whenReady([this, id, done = std::move(done)] {
        const std::weak_ptr<int> alive = m_alive;
        m_worker->post([alive, done, id, uri = m_uri, password = m_password](SharedRegistry &registry) {
            Passes answered;
            std::optional<std::vector<PassRecord>> read;
            if (connected(registry, uri, password, &answered.problem))
                read = registry.passesOf(id, &answered.problem);
            if (read)
                answered.passes = std::move(*read);
            else
                registry.close();
            answer(alive, done, answered);
        });
    });
}
