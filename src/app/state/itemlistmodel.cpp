/*
 * Keeps the items and their warnings in two parallel lists and tells the view of each change as
 * narrowly as it can. Rows come and go between the begin and end calls Qt requires, and both lists
 * change inside that bracket, so they have equal length whenever the view reads them. A changed
 * value is compared first, then announced for its one row and one role.
 */
#include "itemlistmodel.h"

int ItemListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a row of this flat list, and a row has no children.
    return parent.isValid() ? 0 : static_cast<int>(m_items.size());
}

QVariant ItemListModel::data(const QModelIndex &index, int role) const
{
    // Past this check the row is within both lists, so the at() calls below cannot overrun.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role == ItemRole)
        return m_items.at(index.row());
    if (role == WarningsRole)
        return m_warnings.at(index.row());
    return {};
}

QHash<int, QByteArray> ItemListModel::roleNames() const
{
    return {{ItemRole, QByteArrayLiteral("item")}, {WarningsRole, QByteArrayLiteral("warnings")}};
}

void ItemListModel::setItems(const QVariantList &items)
{
    // From 3 items to 5, rows 0 to 2 are compared in place and rows 3 and 4 inserted; from 5 to 3,
    // rows 3 and 4 are removed.
    const qsizetype common = std::min(m_items.size(), items.size());
    for (qsizetype row = 0; row < common; ++row)
        setItem(static_cast<int>(row), items.at(row));
    if (items.size() > m_items.size()) {
        beginInsertRows({}, static_cast<int>(m_items.size()), static_cast<int>(items.size() - 1));
        m_items.append(items.mid(m_items.size()));
        // A new row holds an empty list, not an invalid QVariant, until setWarnings fills it.
        m_warnings.resize(m_items.size(), QVariant(QVariantList()));
        endInsertRows();
        emit countChanged();
    } else if (items.size() < m_items.size()) {
        beginRemoveRows({}, static_cast<int>(items.size()), static_cast<int>(m_items.size() - 1));
        m_items.resize(items.size());
        m_warnings.resize(items.size());
        endRemoveRows();
        emit countChanged();
    }
}

void ItemListModel::setItem(int row, const QVariant &item)
{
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
    m_warnings.append(QVariant(QVariantList()));
    endInsertRows();
    emit countChanged();
}

void ItemListModel::removeItem(int row)
{
    if (row < 0 || row >= m_items.size())
        return;
    beginRemoveRows({}, row, row);
    m_items.removeAt(row);
    m_warnings.removeAt(row);
    endRemoveRows();
    emit countChanged();
}

void ItemListModel::setWarnings(const QVariantList &perRow)
{
    for (qsizetype row = 0; row < m_warnings.size(); ++row) {
        // A `perRow` shorter than the list clears the warnings of the rows it does not reach;
        // surplus entries are ignored.
        const QVariant warnings = row < perRow.size() ? perRow.at(row) : QVariant(QVariantList());
        if (m_warnings.at(row) == warnings)
            continue;
        m_warnings[row] = warnings;
        const QModelIndex at = index(static_cast<int>(row));
        emit dataChanged(at, at, {WarningsRole});
    }
}
