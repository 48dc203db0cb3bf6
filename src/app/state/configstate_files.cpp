// The configuration file (.zoz), the widget file (.json) and both saved into one folder.
#include "atomicfile.h"
#include "configstate.h"
#include "filedialogs.h"
#include "filenames.h"
#include "itemsjson.h"
#include "jsonparse.h"
#include "smallfile.h"
#include "undotexts.h"
#include "uploadtexts.h"
#include "widget.h"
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

void ConfigState::saveZozFile()
{
    if (!m_services.fileDialogs)
        return;
    QPointer<ConfigState> self(this);
    m_services.fileDialogs->saveFile(fromStd(zozFileName(ctype().toStdString())), [self](const QString &path) {
        if (self && !path.isEmpty() && self->writeZozFile(path))
            emit self->notice(text::saved(path));
    });
}

bool ConfigState::writeZozFile(const QString &path)
{
    const auto sealed
        = encryptString(compactJson(itemsToJson(m_data)), bytesOf(m_settings.zozKey), bytesOf(m_settings.zozIv));
    QString error = QStringLiteral("the item list could not be encrypted");
    if (sealed && writeFileAtomically(path, QByteArray::fromStdString(*sealed), &error))
        return true;
    emit notice(reportWriteFailure(path, error));
    return false;
}

void ConfigState::_pickFile()
{
    if (!m_services.fileDialogs)
        return;
    QPointer<ConfigState> self(this);
    m_services.fileDialogs->openFile(zozExtension, [self](const QString &path) {
        if (self && !path.isEmpty())
            self->loadZozFile(path);
    });
}

// Anything short of a whole item list leaves the list as it is; the user is told the file
// could not be used, since nothing on screen would show it.
void ConfigState::loadZozFile(const QString &path)
{
    // The dialog may have been open when the batch began.
    if (refuseListChange())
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
    const std::size_t replaced = m_data.size();
    std::optional<UndoPoint> before = replaced ? std::optional(undoPoint()) : std::nullopt;
    replaceItems(std::move(*items));
    if (before)
        offerUndo(std::move(*before), undotext::loadedOver(QFileInfo(path).fileName(), replaced));
}

// Not saved here: the next change of the list saves it with the rest of the work.
void ConfigState::replaceItems(ItemList items)
{
    endUndo();
    m_data = std::move(items);
    itemsReplaced();
    emit changed();
}

// The file variant of the description from the current items; it replaces fullwidget and
// hash (and writes "idc" into the items). False when the items cannot be described.
bool ConfigState::makeFileWidget()
{
    const Generation generation = createwidgetx(m_data, m_name.toStdString(), m_icon.toStdString());
    if (generation.error) {
        emit errorDialog(uploadtext::createWidgetFailed);
        return false;
    }
    // The items took "idc": the list Undo would bring back is not this one any more.
    endUndo();
    m_fullwidget = generation.fullwidget;
    m_hash = fromStd(widgetHash(m_fullwidget));
    itemsReplaced();
    emit changed();
    return true;
}

bool ConfigState::writeWidgetFile(const QString &path, const QString &name)
{
    const std::string fileText
        = widgetFileText(m_fullwidget, m_hash.toStdString(), name.toStdString(), m_companyname.toStdString());
    QString error;
    if (writeFileAtomically(path, QByteArray::fromStdString(fileText), &error))
        return true;
    emit notice(reportWriteFailure(path, error));
    return false;
}

void ConfigState::_savewidget()
{
    // Built before the dialog opens, so fullwidget and hash change even when it is cancelled.
    if (!makeFileWidget() || !m_services.fileDialogs)
        return;
    QPointer<ConfigState> self(this);
    m_services.fileDialogs->saveFile(fromStd(widgetFileName(m_name.toStdString())), [self](const QString &path) {
        if (self && !path.isEmpty() && self->writeWidgetFile(path, self->m_name))
            emit self->notice(text::saved(path));
    });
}

void ConfigState::_loadWidget()
{
    if (!m_services.fileDialogs)
        return;
    QPointer<ConfigState> self(this);
    m_services.fileDialogs->openFile(widgetExtension, [self](const QString &path) {
        if (self && !path.isEmpty())
            self->loadWidgetFile(path);
    });
}

void ConfigState::loadWidgetFile(const QString &path)
{
    QString readError;
    const auto bytes = readSmallFile(path, &readError);
    if (!bytes) {
        emit notice(text::loadWidgetFailed + readError);
        return;
    }
    const WidgetFileRead read = readWidgetFile(bytesOf(*bytes));
    if (read.hashMismatch)
        emit notice(text::hashMismatch);
    if (!read.file) {
        emit notice(text::loadWidgetFailed + fromStd(read.error));
        return;
    }
    // The file's own hash is shown, not the recomputed one; the drawer's text fields keep
    // what the user typed.
    endUndo();
    m_fullwidget = read.file->widget;
    m_name = fromStd(read.file->name);
    m_companyname = fromStd(read.file->companyname);
    m_hash = fromStd(read.file->hash);
    emit changed();
    emit notice(text::loaded(m_name));
}

void ConfigState::_saveBoth()
{
    if (!m_services.fileDialogs)
        return;
    QPointer<ConfigState> self(this);
    m_services.fileDialogs->pickFolder([self](const QString &folder) {
        if (self && !folder.isEmpty())
            self->saveBothInto(folder);
    });
}

// Files written before a failure stay; existing files of the same names are replaced.
void ConfigState::saveBothInto(const QString &folder)
{
    const QString folderName = fromStd(nameOrNoName(m_name.toStdString()));
    const QString target = folder + QLatin1Char('/') + fromStd(safeFileNamePart(folderName.toStdString()));
    if (!QDir().mkpath(target)) {
        emit notice(reportWriteFailure(target, QStringLiteral("cannot create the folder")));
        return;
    }
    if (!writeZozFile(target + QLatin1Char('/') + fromStd(zozFileName(ctype().toStdString()))))
        return;
    if (!makeFileWidget())
        return;
    if (!writeWidgetFile(target + QLatin1Char('/') + fromStd(widgetFileName(folderName.toStdString())), folderName))
        return;
    emit notice(text::savedToFolder(folderName));
}
