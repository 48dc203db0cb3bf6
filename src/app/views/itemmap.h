#pragma once
#include "configitem.h"

#include <QVariantMap>

// An item as the view holds it (one entry of ConfigState.items) back as a record. Values
// that are not text are taken as their text form.
ConfigItem configItemFromMap(const QVariantMap &map);
