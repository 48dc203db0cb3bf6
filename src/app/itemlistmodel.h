#pragma once
#include <QAbstractListModel>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The item list as rows for the view, one per item of ConfigState.items. A new list is taken
// row by row: only the rows whose item changed are redrawn, rows are added or removed at the
// end, and a redraw for another field changes nothing. So a change to one item never rebuilds
// every card, and a press held on another entry goes on.
class ItemListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QVariantList items READ items WRITE setItems NOTIFY itemsChanged)

public:
    enum Role { ItemRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QVariantList items() const { return m_items; }
    void setItems(const QVariantList &items);

signals:
    void itemsChanged();

private:
    QVariantList m_items;
};
