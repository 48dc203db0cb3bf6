#include "itemlistmodel.h"

int ItemListModel::rowCount(const QModelIndex &parent) const
{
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
    bool changed = false;
    const qsizetype common = std::min(m_items.size(), items.size());
    for (qsizetype row = 0; row < common; ++row) {
        if (m_items.at(row) == items.at(row))
            continue;
        m_items[row] = items.at(row);
        const QModelIndex at = index(static_cast<int>(row));
        emit dataChanged(at, at, {ItemRole});
        changed = true;
    }
    if (items.size() > m_items.size()) {
        beginInsertRows({}, static_cast<int>(m_items.size()), static_cast<int>(items.size() - 1));
        m_items.append(items.mid(m_items.size()));
        endInsertRows();
        changed = true;
    } else if (items.size() < m_items.size()) {
        beginRemoveRows({}, static_cast<int>(items.size()), static_cast<int>(m_items.size() - 1));
        m_items.resize(items.size());
        endRemoveRows();
        changed = true;
    }
    if (changed)
        emit itemsChanged();
}
