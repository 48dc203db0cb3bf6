// The configuration file (.zoz), the widget file (.json) and both saved into one folder.
#include "workfiles.h"

#include "atomicfile.h"
#include "filedialogs.h"
#include "filenames.h"
#include "itemsjson.h"
#include "jsonparse.h"
#include "smallfile.h"
#include "undohistory.h"
#include "undotexts.h"
#include "widgetfile.h"
#include "zozfile.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QtDebug>

namespace {

namespace text {
const QString hashMismatch = QStringLiteral("Warning: file hash mismatch, data may be corrupted");
const QString loadWidgetFailed = QStringLiteral("Failed to load widget: ");
QString loaded(const QString &name) { return QStringLiteral("Loaded \"%1\"").arg(name); }
QString savedToFolder(const QString &folder) { return QStringLiteral("Saved to \"%1\" folder").arg(folder); }
const QString nameBeforeSavingBoth =
        QStringLiteral("Save Both Files names the folder and the widget file after the device: type a Device Name in the drawer first");
QString bothFolderTitle(const QString &name)
{
    return QStringLiteral("Save Both Files: choose where the folder \u201c%1\u201d goes").arg(name);
}
QString saved(const QString &path) { return QStringLiteral("Saved %1").arg(QFileInfo(path).fileName()); }
QString notAConfigurationFile(const QString &path)
{
    return QStringLiteral("%1 is not a configuration file, or was written with another key").arg(QFileInfo(path).fileName());
}
QString notLoaded(const QString &path, const std::string &reason)
{
    return QStringLiteral("Cannot load %1: %2").arg(QFileInfo(path).fileName(), QString::fromStdString(reason));
}
}

const QString zozExtension = QStringLiteral(".zoz");
const QString widgetExtension = QStringLiteral(".json");

std::string_view bytesOf(const QByteArray &bytes)
{
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

QString fromStd(const std::string &text)
{
    return QString::fromStdString(text);
}

// A file the user asked for that was not written must not pass for saved: the log gets
// the path, the user a notice.
QString reportWriteFailure(const QString &path, const QString &error)
{
    qWarning("cannot write %s: %s", qPrintable(path), qPrintable(error));
    return writeFailedNotice(path, error);
}

} // namespace

WorkFiles::WorkFiles(PlatformServices services, AppSettings settings, WorkFilesHooks hooks, UndoHistory *undoHistory,
                     SavedWork *savedWork, QObject *parent)
    : QObject(parent), m_services(services), m_settings(std::move(settings)), m_hooks(std::move(hooks)),
      m_undoHistory(undoHistory), m_savedWork(savedWork)
{
}

WorkFiles::~WorkFiles() = default;

void WorkFiles::pickFileToRead(const QString &extension, void (WorkFiles::*read)(const QString &))
{
    if (!m_services.fileDialogs)
        return;
    QPointer<WorkFiles> self(this);
    m_services.fileDialogs->openFile(extension, [self, read](const QString &path) {
        if (self && !path.isEmpty())
            (self->*read)(path);
    });
}

void WorkFiles::saveZozFile()
{
    if (!m_services.fileDialogs)
        return;
    QPointer<WorkFiles> self(this);
    const QString ctype = m_hooks.work().ctype;
    m_services.fileDialogs->saveFile(fromStd(zozFileName(ctype.toStdString())), [self](const QString &path) {
        if (self && !path.isEmpty() && self->writeZozFile(path))
            emit self->notice(text::saved(path));
    });
}

bool WorkFiles::writeZozFile(const QString &path)
{
    const auto sealed = encryptString(compactJson(itemsToJson(m_hooks.work().data)), bytesOf(m_settings.zozKey),
                                      bytesOf(m_settings.zozIv));
    QString error = QStringLiteral("the item list could not be encrypted");
    if (sealed && writeFileAtomically(path, QByteArray::fromStdString(*sealed), &error))
        return true;
    emit notice(reportWriteFailure(path, error));
    return false;
}

void WorkFiles::loadZozFile()
{
    pickFileToRead(zozExtension, &WorkFiles::readZozFile);
}

// Anything short of a whole item list leaves the list as it is; the user is told the file
// could not be used, since nothing on screen would show it.
void WorkFiles::readZozFile(const QString &path)
{
    // The dialog may have been open when the batch began.
    if (m_hooks.refused())
        return;
    QString readError;
    const auto bytes = readSmallFile(path, &readError);
    if (!bytes) {
        emit notice(QStringLiteral("Cannot read %1: %2").arg(QFileInfo(path).fileName(), readError));
        return;
    }
    const auto plain = decryptString(bytesOf(*bytes), bytesOf(m_settings.zozKey), bytesOf(m_settings.zozIv));
    const nlohmann::ordered_json list = plain ? parseJsonText(*plain).value : nlohmann::ordered_json();
    // Our own file with a list far too long to edit: the user is told that, not that the
    // file is someone else's.
    if (const auto tooLong = list.is_array() ? tooManyItems(list.size()) : std::nullopt) {
        emit notice(text::notLoaded(path, *tooLong));
        return;
    }
    auto items = itemsFromJson(list);
    if (!items) {
        emit notice(text::notAConfigurationFile(path));
        return;
    }
    // A list loaded over another one can be taken back; over an empty list nothing is lost.
    const std::size_t replaced = m_hooks.work().data.size();
    std::optional<UndoPoint> before = replaced ? std::optional(m_undoHistory->point()) : std::nullopt;
    m_hooks.replaceItems(std::move(*items));
    if (before)
        m_undoHistory->offer(std::move(*before), undotext::loadedOver(QFileInfo(path).fileName(), replaced));
}

bool WorkFiles::writeWidgetFile(const QString &path, const QString &name)
{
    const FileWork work = m_hooks.work();
    const std::string fileText = widgetFileText(work.fullwidget, work.hash.toStdString(), name.toStdString(),
                                                work.companyname.toStdString());
    QString error;
    if (writeFileAtomically(path, QByteArray::fromStdString(fileText), &error))
        return true;
    emit notice(reportWriteFailure(path, error));
    return false;
}

void WorkFiles::saveWidgetFile()
{
    // Built before the dialog opens, so fullwidget and hash change even when it is cancelled.
    if (!m_hooks.describeWidget() || !m_services.fileDialogs)
        return;
    QPointer<WorkFiles> self(this);
    const QString name = m_hooks.work().name;
    m_services.fileDialogs->saveFile(fromStd(widgetFileName(name.toStdString())), [self](const QString &path) {
        if (self && !path.isEmpty() && self->writeWidgetFile(path, self->m_hooks.work().name))
            emit self->notice(text::saved(path));
    });
}

void WorkFiles::loadWidgetFile()
{
    pickFileToRead(widgetExtension, &WorkFiles::readWidgetFile);
}

void WorkFiles::readWidgetFile(const QString &path)
{
    QString readError;
    const auto bytes = readSmallFile(path, &readError);
    if (!bytes) {
        emit notice(text::loadWidgetFailed + readError);
        return;
    }
    const WidgetFileRead read = ::readWidgetFile(bytesOf(*bytes));
    if (read.hashMismatch)
        emit notice(text::hashMismatch);
    if (!read.file) {
        emit notice(text::loadWidgetFailed + fromStd(read.error));
        return;
    }
    m_hooks.takeWidget(*read.file);
    emit notice(text::loaded(fromStd(read.file->name)));
}

// Both files are named after the device (a folder F holding F.json): without a name there
// is nothing to name them by, and a folder "No name" would take the next unnamed device's too.
bool WorkFiles::refuseUnnamedBoth()
{
    if (!m_hooks.work().name.trimmed().isEmpty())
        return false;
    emit notice(text::nameBeforeSavingBoth);
    return true;
}

void WorkFiles::saveBoth()
{
    if (!m_services.fileDialogs || refuseUnnamedBoth())
        return;
    QPointer<WorkFiles> self(this);
    const QString name = m_hooks.work().name;
    m_services.fileDialogs->pickFolder(text::bothFolderTitle(name), [self](const QString &folder) {
        if (self && !folder.isEmpty())
            self->saveBothAsking(folder);
    });
}

WorkFiles::BothPaths WorkFiles::bothPaths(const QString &folder) const
{
    const FileWork work = m_hooks.work();
    BothPaths paths;
    paths.folderName = work.name;
    paths.target = folder + QLatin1Char('/') + fromStd(safeFileNamePart(work.name.toStdString()));
    paths.zoz = paths.target + QLatin1Char('/') + fromStd(zozFileName(work.ctype.toStdString()));
    paths.widget = paths.target + QLatin1Char('/') + fromStd(widgetFileName(work.name.toStdString()));
    return paths;
}

// Files already there are replaced only when the user says so, as a save dialog asks;
// keeping them goes back to the folder picker, to choose another folder.
void WorkFiles::saveBothAsking(const QString &folder)
{
    const BothPaths paths = bothPaths(folder);
    QStringList existing;
    for (const QString &path : {paths.zoz, paths.widget})
        if (QFileInfo::exists(path))
            existing << path;
    if (existing.isEmpty()) {
        saveBothInto(folder);
        return;
    }
    QPointer<WorkFiles> self(this);
    m_services.fileDialogs->askReplace(existing, [self, folder](bool replace) {
        if (!self)
            return;
        if (replace)
            self->saveBothInto(folder);
        else
            self->saveBoth();
    });
}

// Files written before a failure stay.
void WorkFiles::saveBothInto(const QString &folder)
{
    if (refuseUnnamedBoth())
        return;
    const BothPaths paths = bothPaths(folder);
    if (!QDir().mkpath(paths.target)) {
        emit notice(reportWriteFailure(paths.target, QStringLiteral("cannot create the folder")));
        return;
    }
    if (!writeZozFile(paths.zoz))
        return;
    if (!m_hooks.describeWidget())
        return;
    if (!writeWidgetFile(paths.widget, paths.folderName))
        return;
    emit notice(text::savedToFolder(paths.folderName));
}
