/*
 * Serves a flat list of variants to views under a single role. Replacing the list is turned into
 * row changes, inserts or removals instead of a model reset, so views can keep the rows that stay.
 * Changes in length also emit countChanged.
 */
#include "itemlistmodel.h"

int ItemListModel::rowCount(const QModelIndex &parent) const
{
    // Rows have no children, so a valid parent has none.
    return parent.isValid() ? 0 : static_cast<int>(m_items.size());
}

QVariant ItemListModel::data(const QModelIndex &index, int role) const
{
    if (role != ItemRole || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    return m_items.at(index.row());
}

QHash<int, QByteArray> ItemListModel::roleNames() const
{
    return {{ItemRole, QByteArrayLiteral("item")}};
}

void ItemListModel::setItems(const QVariantList &items)
{
    // Rows are compared by position: going from 3 items to 5 checks rows 0 to 2, then inserts rows
    // 3 to 4.
    const qsizetype common = std::min(m_items.size(), items.size());
    for (qsizetype row = 0; row < common; ++row)
        setItem(static_cast<int>(row), items.at(row));
    if (items.size() > m_items.size()) {
        beginInsertRows({}, static_cast<int>(m_items.size()), static_cast<int>(items.size() - 1));
        m_items.append(items.mid(m_items.size()));
        endInsertRows();
        emit countChanged();
    } else if (items.size() < m_items.size()) {
        // Going from 5 items to 2 removes rows 2 to 4; both ends are inclusive.
        beginRemoveRows({}, static_cast<int>(items.size()), static_cast<int>(m_items.size() - 1));
        m_items.resize(items.size());
        endRemoveRows();
        emit countChanged();
    }
}

void ItemListModel::setItem(int row, const QVariant &item)
{
    // An equal item emits no dataChanged, which keeps setItems quiet for unchanged rows.
    if (row < 0 || row >= m_items.size() || m_items.at(row) == item)
        return;
    m_items[row] = item;
    const QModelIndex at = index(row);
    emit dataChanged(at, at, {ItemRole});
}

void ItemListModel::appendItem(const QVariant &item)
{
    const int row = static_cast<int>(m_items.size());
    beginInsertRows({}, row, row);
    m_items.append(item);
    endInsertRows();
    emit countChanged();
}

void ItemListModel::removeItem(int row)
{
    if (row < 0 || row >= m_items.size())
        return;
    // Views must be told before the list changes and again after it.
    beginRemoveRows({}, row, row);
    m_items.removeAt(row);
    endRemoveRows();
    emit countChanged();
}
