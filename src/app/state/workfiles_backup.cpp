// Backup of the saved work: the stored record copied to a file as it stands, and back.
#include "workfiles.h"

#include "atomicfile.h"
#include "filedialogs.h"
#include "filenames.h"
#include "saveddata.h"
#include "savedwork.h"
#include "smallfile.h"
#include "undohistory.h"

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
void WorkFiles::exportBackup()
{
    const QString stored = m_savedWork->storedRecord().value_or(QString());
    if (stored.isEmpty()) {
        emit notice(nothingToExportNotice);
        return;
    }
    if (!m_services.fileDialogs)
        return;
    const QString name = m_hooks.work().name;
    const QString baseName = name.isEmpty() ? unnamedBackup : QString::fromStdString(safeFileNamePart(name.toStdString()));
    QPointer<WorkFiles> self(this);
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

void WorkFiles::importBackup()
{
    pickFileToRead(backupExtension, &WorkFiles::importBackupFile);
}

// The whole file is checked before anything is stored: a bad file leaves the saved work
// and every field as they were.
void WorkFiles::importBackupFile(const QString &path)
{
    if (m_hooks.refused())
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
    UndoPoint before = m_undoHistory->point();
    // Stored exactly as the file has it: the next export gives the same file back.
    m_savedWork->store(QString::fromUtf8(*bytes));
    const bool boardKept = m_hooks.takeBackup(*check.values);
    m_undoHistory->offer(std::move(before), boardKept ? importedKeepingBoardNotice : importedNotice);
}
