// Backup of the saved work: the stored record copied to a file as it stands, and back.
#include "configstate.h"

#include "atomicfile.h"
#include "filedialogs.h"
#include "filenames.h"
#include "preferencekeys.h"
#include "preferencestore.h"
#include "saveddata.h"
#include "smallfile.h"

#include <QPointer>

namespace {

const QString nothingToExportNotice = QStringLiteral("No cached data to export");
const QString exportedNotice = QStringLiteral("Cache exported successfully");
const QString importedNotice = QStringLiteral("Cache imported successfully");
const QString importedKeepingBoardNotice =
        QStringLiteral("Cache imported successfully; the connected board keeps its own chip type, device id, MAC address and key");
const QString invalidBackupNotice = QStringLiteral("Invalid backup file: ");
const QString backupSuffix = QStringLiteral("_backup.json");
const QString unnamedBackup = QStringLiteral("backup");
const QString backupExtension = QStringLiteral(".json");

} // namespace

// Exports what the store holds, the work as last saved, not the changes made since.
void ConfigState::_exportCache()
{
    const QString stored = m_services.preferences
            ? m_services.preferences->value(preferencekeys::dataseved).value_or(QString())
            : QString();
    if (stored.isEmpty()) {
        emit notice(nothingToExportNotice);
        return;
    }
    if (!m_services.fileDialogs)
        return;
    const QString baseName = m_name.isEmpty() ? unnamedBackup : QString::fromStdString(safeFileNamePart(m_name.toStdString()));
    QPointer<ConfigState> self(this);
    m_services.fileDialogs->saveFile(baseName + backupSuffix, [self, stored](const QString &path) {
        if (!self || path.isEmpty())
            return;
        QString error;
        if (writeFileAtomically(path, stored.toUtf8(), &error))
            emit self->notice(exportedNotice);
        else
            emit self->notice(writeFailedNotice(path, error));
    });
}

void ConfigState::_importCache()
{
    if (!m_services.fileDialogs)
        return;
    QPointer<ConfigState> self(this);
    m_services.fileDialogs->openFile(backupExtension, [self](const QString &path) {
        if (self && !path.isEmpty())
            self->importBackupFile(path);
    });
}

// The whole file is checked before anything is stored: a bad file leaves the saved work
// and every field as they were.
void ConfigState::importBackupFile(const QString &path)
{
    if (refuseListChange())
        return;
    QString readError;
    const auto bytes = readSmallFile(path, &readError);
    if (!bytes) {
        emit notice(invalidBackupNotice + readError);
        return;
    }
    const BackupCheck check = checkBackup(std::string_view(bytes->constData(), std::size_t(bytes->size())));
    if (!check.values) {
        emit notice(invalidBackupNotice + QString::fromStdString(check.error));
        return;
    }
    UndoPoint before = undoPoint();
    // Stored exactly as the file has it: the next export gives the same file back.
    storeSavedData(QString::fromUtf8(*bytes));

    const SavedValues &v = *check.values;
    const auto restoreText = [](const std::optional<std::string> &value, QString &field) {
        if (value)
            field = QString::fromStdString(*value);
    };
    restoreWork(v);
    // A backup also brings back the device it was made with, unless a board answered on the
    // open link: the screen shows that board, and an upload records it under its own identity.
    const bool boardKept = deviceConnected() && linkOpen() && !deviceid().isEmpty();
    if (!boardKept) {
        LinkedDevice identity = m_deviceLink->identity();
        restoreText(v.ctype, identity.ctype);
        restoreText(v.macaddress, identity.macaddress);
        restoreText(v.deviceid, identity.deviceid);
        restoreText(v.devicekey, identity.devicekey);
        m_deviceLink->setIdentity(identity);
    }
    refreshPinWarnings();
    if (v.onlinemode)
        m_onlinemode = *v.onlinemode;
    if (v.selectedBaudRate)
        m_flasher->setSelectedBaudRate(QString::fromStdString(*v.selectedBaudRate));
    restoreText(v.hash, m_hash);

    m_nameEditor = m_name;
    m_companyEditor = m_companyname;
    emit editorsChanged();
    emit changed();
    offerUndo(std::move(before), boardKept ? importedKeepingBoardNotice : importedNotice);
}
