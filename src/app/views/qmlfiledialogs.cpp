/*
 * Lets C++ code ask for a file, a folder or a yes or no through dialogs that QML shows. Each
 * request stores one callback in m_pending and emits a signal; answer(), answerReplace() or
 * cancel() later takes the callback out and calls it. An empty path means that nothing was chosen.
 * The QML side can also use the helpers at the end to complete a typed name and word the replace
 * question itself.
 */
#include "qmlfiledialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QJSEngine>
#include <QPointer>
#include <QUrl>

#include <utility>

namespace {

// Turns null by itself when the registered object is destroyed, so create() never hands out a
// dangling pointer.
QPointer<QmlFileDialogs> s_instance;

// "a.zoz", "a.zoz and b.json", "a, b and c".
QString namesInWords(const QStringList &files)
{
    QStringList names;
    for (const QString &file : files)
        names << QFileInfo(file).fileName();
    // The last name is split off for the "and"; the rest, if any, are joined by commas.
    const QString last = names.takeLast();
    return names.isEmpty() ? last : QStringLiteral("%1 and %2").arg(names.join(QStringLiteral(", ")), last);
}

QString replaceQuestionText(const QStringList &files)
{
    return QStringLiteral("Replace %1?").arg(namesInWords(files));
}

QString replaceDetailText(const QStringList &files)
{
    // Only the first file's folder is named, so the list must not be empty and its files should
    // share one folder.
    const QString folder = QFileInfo(files.first()).dir().dirName();
    return files.size() == 1
            ? QStringLiteral("A file of this name already exists in \u201c%1\u201d. Replacing it overwrites its content.").arg(folder)
            : QStringLiteral("Files of these names already exist in \u201c%1\u201d. Replacing them overwrites their content.")
                      .arg(folder);
}

} // namespace

QmlFileDialogs::QmlFileDialogs(QObject *parent) : QObject(parent)
{
}

QmlFileDialogs *QmlFileDialogs::create(QQmlEngine *, QJSEngine *)
{
    if (!s_instance)
        return new QmlFileDialogs(nullptr); // owned by the engine; nothing ever asks it
    // Without this the QML engine could take ownership of the returned object and delete it while
    // C++ still uses it.
    QJSEngine::setObjectOwnership(s_instance, QJSEngine::CppOwnership);
    return s_instance;
}

void QmlFileDialogs::setInstance(QmlFileDialogs *dialogs)
{
    s_instance = dialogs;
}

QmlFileDialogs *QmlFileDialogs::instance()
{
    return s_instance;
}

// One dialog at a time: a request that comes while another is open cancels the older one.
void QmlFileDialogs::start(Done done)
{
    // The older caller gets its empty path before the new callback is stored, so no request is
    // left unanswered.
    if (m_pending)
        cancel();
    m_pending = std::move(done);
}

void QmlFileDialogs::saveFile(const QString &proposedName, Done done)
{
    start(std::move(done));
    const QString suffix = QFileInfo(proposedName).suffix();
    // Kept for withExtension(): "line.json" gives ".json", a name without a suffix gives nothing
    // to add.
    m_extension = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
    emit saveRequested(proposedName, QUrl::fromLocalFile(QDir::current().filePath(proposedName)));
}

void QmlFileDialogs::openFile(const QString &extension, Done done)
{
    start(std::move(done));
    // The leading dot is cut for the label only: ".json" gives "JSON files (*.json)".
    emit openRequested(QStringLiteral("%1 files (*%2)").arg(extension.mid(1).toUpper(), extension));
}

void QmlFileDialogs::pickFolder(const QString &title, Done done)
{
    start(std::move(done));
    m_folderTitle = title;
    emit folderRequested(QUrl::fromLocalFile(QDir::currentPath()));
}

void QmlFileDialogs::askReplace(const QStringList &files, Answer answer)
{
    // With nothing to replace the answer is yes at once, and a dialog already open stays open.
    if (files.isEmpty()) {
        answer(true);
        return;
    }
    // Fits a yes or no into the path callback: any path means yes. Dismissing through cancel()
    // gives an empty path and so counts as no.
    start([answer = std::move(answer)](const QString &chosen) { answer(!chosen.isEmpty()); });
    m_replacing = files.first();
    emit replaceRequested(replaceQuestionText(files), replaceDetailText(files));
}

void QmlFileDialogs::answerReplace(bool replace)
{
    Done done = std::exchange(m_pending, nullptr);
    if (done)
        done(replace ? m_replacing : QString());
}

void QmlFileDialogs::answer(const QUrl &chosen)
{
    // Cleared before the call, so the callback may open the next dialog, and a second answer finds
    // nothing to call.
    Done done = std::exchange(m_pending, nullptr);
    // A URL that is not a local file reaches the caller as an empty path, just like a cancel.
    if (done)
        done(chosen.isLocalFile() ? chosen.toLocalFile() : QString());
}

void QmlFileDialogs::cancel()
{
    answer(QUrl());
}

QUrl QmlFileDialogs::withExtension(const QUrl &file) const
{
    // With ".json" proposed, "line" becomes "line.json", while "line.txt" keeps the suffix that
    // was typed.
    if (!file.isLocalFile() || m_extension.isEmpty() || !QFileInfo(file.fileName()).suffix().isEmpty())
        return file;
    return QUrl::fromLocalFile(file.toLocalFile() + m_extension);
}

bool QmlFileDialogs::fileExists(const QUrl &file) const
{
    return file.isLocalFile() && QFileInfo::exists(file.toLocalFile());
}

QString QmlFileDialogs::replaceQuestion(const QUrl &file) const
{
    return replaceQuestionText({file.toLocalFile()});
}

QString QmlFileDialogs::replaceDetail(const QUrl &file) const
{
    return replaceDetailText({file.toLocalFile()});
}
