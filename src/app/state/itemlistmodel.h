#pragma once
#include <QAbstractListModel>
#include <QVariantList>

// The item list as rows for the view, one per item of ConfigState.items. The state tells it
// each change as it happens: one changed item redraws its own row, an added item adds one
// row, a removed item removes one. A whole new list (load, restore, generation) is taken row
// by row, so only the rows whose item changed are redrawn. A change to one item never
// rebuilds every card, and a press held on another entry goes on.
class ItemListModel : public QAbstractListModel
{
    Q_OBJECT

    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { ItemRole = Qt::UserRole + 1, WarningsRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return static_cast<int>(m_items.size()); }
    const QVariantList &items() const { return m_items; }
    void setItems(const QVariantList &items);
    // Single-row changes; a row outside the list does nothing.
    void setItem(int row, const QVariant &item);
    void appendItem(const QVariant &item);
    void removeItem(int row);
    // The pin warnings of every row (a list of texts each); only rows whose warnings differ
    // are redrawn, since one item's pins can mark another item's card.
    void setWarnings(const QVariantList &perRow);

signals:
    void countChanged();

private:
    QVariantList m_items;
    QVariantList m_warnings; // as many as m_items
};
