#pragma once
#include "configitem.h"

#include <QString>

// What every board of a batch gets, chosen once before the batch starts.
struct StationWork {
    ItemList items;
    QString name;                       // the device name ("" = the device type)
    QString icon = QStringLiteral("5"); // the device icon's number
    bool flash = false;                 // run the flasher on the port first
    bool erase = false;                 // the flasher erases the whole flash first
    QString baudRate = QStringLiteral("115200");
    // false: flash (when asked), restart and identify only; nothing is sent or recorded.
    bool upload = true;
    bool online = true;                 // register each board on the server
    // Who runs the line and what it runs, kept with every pass.
    QString operatorName;
    QString recipe;                     // the recipe's fingerprint ("" without a recipe)
    double timeoutSeconds = 30;         // given to the server; the device gets 2 s more
    // Held in memory only, for the registration; never written, logged or shown.
    QString serverKey;
    QString password;
    QString server;
};
