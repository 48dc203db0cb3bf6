#pragma once
#include "passrecord.h"

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

class HistorySource;

// A unit's story for the device history: every pass on record of one device, newest first,
// from the line's shared registry or, for a station without one, from its station log. Read
// away from the window's thread.
class DevicePassesModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the passes belong to the device history")

    Q_PROPERTY(QString deviceId READ deviceId NOTIFY passesChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY passesChanged)
    // How many passes, or why none show.
    Q_PROPERTY(QString status READ status NOTIFY passesChanged)
    Q_PROPERTY(int count READ count NOTIFY passesChanged)

public:
    enum Role {
        TimeRole = Qt::UserRole + 1, // local time, "2026-12-10 15:05:09"
        StationRole,
        OperatorRole,
        PortRole,
        AdapterRole,
        ResultRole,
        StageRole,
        ReasonRole,
        RecipeRole,
        DurationsRole, // "flashing 41.2 s, restarting 2.1 s; 43.3 s in all"
    };

    explicit DevicePassesModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString deviceId() const { return m_deviceId; }
    bool loading() const { return m_loading; }
    QString status() const;
    int count() const { return static_cast<int>(m_passes.size()); }

    // Reads the passes of device `id`: from `source` when the history reads a shared
    // registry, else from the station log at `logPath`.
    void open(const QString &id, HistorySource *source, const QString &logPath);

    // The text of the pass at `row` in a role, for tests and the delegate.
    Q_INVOKABLE QString textAt(int row, const QString &role) const;

signals:
    void passesChanged();

private:
    void take(int number, std::vector<PassRecord> passes, const QString &problem);

    QString m_deviceId;
    std::vector<PassRecord> m_passes;
    QString m_problem;
    bool m_loading = false;
    bool m_fromLog = false;
    // Only the answer to the latest opening is taken.
    int m_openings = 0;
};
