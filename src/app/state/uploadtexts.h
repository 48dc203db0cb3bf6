#pragma once
#include <QString>

#include <cstddef>

// The texts the upload and the widget files show in the completion and error dialogs.
namespace uploadtext {
inline const QString createWidgetFailed = QStringLiteral("Unknown Error When Create Widget!");
inline const QString deviceNotConnected = QStringLiteral("Device Not Connected!");
inline const QString registerFailed = QStringLiteral("Error Register Device On Server!");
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
// The user ended the wait of an upload before this answer came.
inline const QString deviceDidNotConfirm = QStringLiteral("The device did not confirm the configuration");
inline const QString serverDidNotAnswer = QStringLiteral("The server did not answer");
// A device whose key could not be read (or holds an empty id) is not recorded in data.json.
inline const QString noDeviceId = QStringLiteral("the device's key gives no device id");
inline const QString noDeviceIdNotice = QStringLiteral("Not recorded in data.json: the device's key gives no device id");
}
