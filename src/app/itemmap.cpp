/*
 * Turns the view's item maps into records, key by key through text, and compares two lists of maps
 * position by position, so order counts.
 */
#include "itemmap.h"

ConfigItem configItemFromMap(const QVariantMap &map)
{
    ConfigItem item;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        item.set(it.key().toStdString(), it.value().toString().toStdString());
    return item;
}

bool sameItemMaps(const QVariantList &a, const QVariantList &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a.at(i).toMap() != b.at(i).toMap())
            return false;
    }
    return true;
}
