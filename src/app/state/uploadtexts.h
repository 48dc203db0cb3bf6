#pragma once
#include <QString>

#include <cstddef>

// The texts the upload and the widget files show in the completion and error dialogs.
namespace uploadtext {
inline const QString createWidgetFailed = QStringLiteral("Unknown Error When Create Widget!");
inline const QString deviceNotConnected = QStringLiteral("Device Not Connected!");
inline const QString registerFailed = QStringLiteral("Error Register Device On Server!");
// The server refused the registration without words of its own.
inline QString serverRefusedWithStatus(int status)
{
    return QStringLiteral("Server answered with status %1").arg(status);
}
// Never the default host in place of the one the user chose: nothing is sent.
inline QString serverSettingUnusable(const QString &server)
{
    return QStringLiteral("The server setting \"%1\" is not a host name or address: "
                          "load a keys file with a usable \"server\"")
        .arg(server);
}
// Online, the device answered first and the server second.
inline const QString uploadingDone = QStringLiteral("Uploading Done!");
// Online, the server answered first and the device second.
inline const QString configAndWidgetDone = QStringLiteral("Uploading config and widget Done!");
// The list passed the check but the pin analysis found something: the upload goes on.
inline QString pinFindingsNotice(std::size_t count)
{
    return count == 1 ? QStringLiteral("1 pin warning: see the marked cards")
                      : QStringLiteral("%1 pin warnings: see the marked cards").arg(count);
}
// Offline, the device answered.
inline const QString configDone = QStringLiteral("Uploading config Done !");
// A device whose key could not be read (or holds an empty id) is not recorded in data.json.
inline const QString noDeviceId = QStringLiteral("the device's key gives no device id");
inline const QString noDeviceIdNotice = QStringLiteral("Not recorded in data.json: the device's key gives no device id");
// The user ended the wait of an upload before this answer came: the answer may still come.
inline const QString stoppedWaitingForDevice
    = QStringLiteral("Stopped waiting: the device has not confirmed the configuration yet");
inline const QString stoppedWaitingForServer = QStringLiteral("Stopped waiting: the server has not answered yet");
// The answer came after the user stopped waiting for it.
inline const QString deviceConfirmedLate = QStringLiteral("The device confirmed the configuration after all");
inline const QString serverRegisteredLate = QStringLiteral("The server registered the device after all");
// Online, without a token and password nothing is sent: the board would be configured for
// a registration that cannot succeed.
inline const QString noServerCredentials
    = QStringLiteral("No server credentials: load a keys file, or switch to offline mode");
}
