#pragma once
#include "configitem.h"

#include <QString>

#include <optional>

// What an undoable action replaced: the list, the device details on screen and the saved-work
// record exactly as the preference store held it (none when there was no record).
struct UndoPoint
{
    ItemList data;
    QString icon;
    QString name;
    QString companyname;
    QString nameEditor;
    QString companyEditor;
    QString ctype;
    QString macaddress;
    QString deviceid;
    QString devicekey;
    bool onlinemode = true;
    QString selectedBaudRate;
    QString hash;
    std::optional<QString> storedRecord;
};
