#pragma once
#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

// The devices of the registry ("data.json") for the history view, newest upload first, the
// rows narrowed by `search`. The file is read away from the window's thread, since a
// production line's registry holds a hundred thousand devices or more; it is only ever read.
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
    // Every device the file holds, whatever the search.
    Q_PROPERTY(int total READ total NOTIFY rowsChanged)

public:
    enum Role { DeviceIdRole = Qt::UserRole + 1, MacRole, DeviceKeyRole, HashRole, UploadedRole };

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
    };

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
    int total() const { return static_cast<int>(m_devices.size()); }

    // Reads "data.json" of the working directory again; the rows change when it has been read.
    Q_INVOKABLE void reload();
    // Asks where to save the rows now shown as CSV and writes them there; notices tell how
    // it went.
    Q_INVOKABLE void exportCsv();

    // The text of the row at `row` in a role, for tests and the delegate.
    Q_INVOKABLE QString textAt(int row, const QString &role) const;

    struct Reading;

signals:
    void searchChanged();
    void loadingChanged();
    void rowsChanged();

private:
    void take(Reading &reading);
    void applySearch();

    std::vector<Device> m_devices;
    std::vector<int> m_shown;
    QString m_search;
    QString m_problem;
    bool m_loading = false;
    bool m_read = false;
    // Each reading is numbered; only the answer to the latest one is taken.
    int m_readings = 0;
};
