#pragma once
#include <QString>

// Keys of the preference store that hold the user's work and the server host.
namespace preferencekeys {
// The saved work (the same text a backup file holds).
inline const QString dataseved = QStringLiteral("dataseved");
// A saved record in which some items could not be read, kept aside as it was at the start
// that found it; a later save never writes here. Taken: the next free "…2", "…3", ….
inline const QString unreadableWork = QStringLiteral("dataseved_unreadable");
// The registration server host, "" for the default endpoint.
inline const QString server = QStringLiteral("server");
// "true" while new serial ports are connected to as they appear (the drawer's switch).
inline const QString autoConnectNewDevices = QStringLiteral("autoConnectNewDevices");
// The operator who last ran this station's production line: the name its prompt offers first.
inline const QString lineOperator = QStringLiteral("lineOperator");
// Where older versions kept the server token and password in the clear; found values
// are moved into the credential store.
inline const QString oldServerKey = QStringLiteral("key");
inline const QString oldPassword = QStringLiteral("password");
}
