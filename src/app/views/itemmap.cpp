/*
 * Fills a ConfigItem through set(), one map entry at a time in key order.
 */
#include "itemmap.h"

ConfigItem configItemFromMap(const QVariantMap &map)
{
    ConfigItem item;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        item.set(it.key().toStdString(), it.value().toString().toStdString());
    return item;
}
