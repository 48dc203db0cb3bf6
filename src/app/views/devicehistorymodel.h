#pragma once
#include "devicepassesmodel.h"

#include <QAbstractListModel>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

class HistorySource;
struct HistoryPage;

// The devices of the registry ("data.json") for the history view, newest upload first, the
// rows narrowed by `search`. The file is read away from the window's thread, since a
// production line's registry holds a hundred thousand devices or more; it is only ever read.
// With a shared registry configured the rows are those of every station on the server
// instead: the server searches, and the rows come a page at a time as the list nears its end.
class DeviceHistoryModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT

    // Rows whose id, MAC (as the drawer shows it) or hash holds this text, in any case; ""
    // shows every device.
    Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
    // The file is being read; the rows are those of the previous reading until it ends.
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // The line above the list: why it is empty, or how many of how many devices it shows.
    Q_PROPERTY(QString status READ status NOTIFY rowsChanged)
    Q_PROPERTY(int count READ count NOTIFY rowsChanged)
    // The rows come from the shared registry, each with the station that recorded it.
    Q_PROPERTY(bool shared READ shared NOTIFY rowsChanged)
    // This station's data.json is shown although a shared registry is set: the user took it
    // when the registry could not be read. Each opening of the view tries the registry again.
    Q_PROPERTY(bool local READ local WRITE setLocal NOTIFY localChanged)
    // The shared registry could not be read: the view offers this station's data.json.
    Q_PROPERTY(bool offerLocal READ offerLocal NOTIFY rowsChanged)
    // The passes of the device openPasses() opened.
    Q_PROPERTY(DevicePassesModel *passes READ passes CONSTANT)

public:
    enum Role { DeviceIdRole = Qt::UserRole + 1, MacRole, DeviceKeyRole, HashRole, UploadedRole, StationRole };

    struct Device {
        QString id;
        // The MAC address the key carries; "" when it carries none.
        QString mac;
        // The device key as data.json stores it under "mac".
        QString key;
        QString hash;
        QString uploaded;
        // Id, MAC and hash case-folded, apart, for the search.
        QString folded;
        // The station that recorded it, for the shared registry's rows.
        QString station;
    };

    // Rows of the shared registry asked for at a time.
    static constexpr int pageSize = 200;

    explicit DeviceHistoryModel(QObject *parent = nullptr);
    ~DeviceHistoryModel() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString search() const { return m_search; }
    void setSearch(const QString &text);
    bool loading() const { return m_loading; }
    QString status() const;
    int count() const { return static_cast<int>(m_shown.size()); }
    // Every device the file holds, whatever the search.
    int total() const { return static_cast<int>(m_devices.size()); }
    bool shared() const { return m_source != nullptr; }
    bool local() const { return m_local; }
    void setLocal(bool local);
    bool offerLocal() const { return m_source && m_read && !m_problem.isEmpty(); }

    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    // Reads as the view opens: the shared registry when one is configured, even when the
    // view showed data.json in its place the last time.
    Q_INVOKABLE void open();
    // Reads "data.json" of the working directory again, or the shared registry's first page
    // when one is configured; the rows change when it has been read.
    Q_INVOKABLE void reload();
    // The shared registry's next page, when the rows shown are not all that match yet.
    Q_INVOKABLE void loadMore();
    // Asks where to save the rows now shown as CSV (with the shared registry, every row its
    // search finds, also those not scrolled to yet) and writes them there; a notice tells
    // how many rows went, or why none did.
    Q_INVOKABLE void exportCsv();

    DevicePassesModel *passes() { return &m_passes; }
    // Reads the passes of the device at `row`, where its row came from (this station's log
    // for data.json's rows).
    Q_INVOKABLE void openPasses(int row);

    // The text of the row at `row` in a role, for tests and the delegate.
    Q_INVOKABLE QString textAt(int row, const QString &role) const;

    struct Reading;

signals:
    void searchChanged();
    void loadingChanged();
    void localChanged();
    void rowsChanged();

private:
    void take(Reading &reading);
    void applySearch();
    // The source for the settings now: the shared registry's, kept while its address stays.
    void chooseSource();
    void askFirstPage();
    void takeFirstPage(int number, HistoryPage &page);
    void takeNextPage(int number, HistoryPage &page);
    void takeCount(int number, HistoryPage &page);
    void exportShared();

    std::vector<Device> m_devices;
    std::vector<int> m_shown;
    QString m_search;
    QString m_problem;
    bool m_loading = false;
    bool m_read = false;
    // Each reading is numbered; only the answer to the latest one is taken.
    int m_readings = 0;

    std::unique_ptr<HistorySource> m_source;
    QString m_sourceAddress;
    bool m_local = false;
    // The search of the shared registry's latest first page, and of the rows shown.
    QString m_askedSearch;
    QString m_shownSearch;
    // How many rows of the shared registry match the search; -1 while the server counts them.
    qint64 m_matching = 0;
    bool m_fetching = false;
    // Typing is given a moment before the server is asked, so it is asked once per pause.
    QTimer m_searchPause;
    DevicePassesModel m_passes;
};
