#pragma once
#include "configitem.h"

#include <QVariantList>
#include <QVariantMap>

// An item as the view holds it (one entry of ConfigState.items) back as a record. Values
// that are not text are taken as their text form.
ConfigItem configItemFromMap(const QVariantMap &map);

// Whole-list comparison of two item lists as the view holds them.
bool sameItemMaps(const QVariantList &a, const QVariantList &b);
