#include "qmlfiledialogs.h"

#include <QDir>
#include <QFileInfo>
#include <QJSEngine>
#include <QPointer>
#include <QUrl>

#include <utility>

namespace {
QPointer<QmlFileDialogs> s_instance;
}

QmlFileDialogs::QmlFileDialogs(QObject *parent) : QObject(parent)
{
}

QmlFileDialogs *QmlFileDialogs::create(QQmlEngine *, QJSEngine *)
{
    if (!s_instance)
        return new QmlFileDialogs(nullptr); // owned by the engine; nothing ever asks it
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
    if (m_pending)
        cancel();
    m_pending = std::move(done);
}

void QmlFileDialogs::saveFile(const QString &proposedName, Done done)
{
    start(std::move(done));
    const QString suffix = QFileInfo(proposedName).suffix();
    m_extension = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
    emit saveRequested(proposedName, QUrl::fromLocalFile(QDir::current().filePath(proposedName)));
}

void QmlFileDialogs::openFile(const QString &extension, Done done)
{
    start(std::move(done));
    emit openRequested(QStringLiteral("%1 files (*%2)").arg(extension.mid(1).toUpper(), extension));
}

void QmlFileDialogs::pickFolder(Done done)
{
    start(std::move(done));
    emit folderRequested(QUrl::fromLocalFile(QDir::currentPath()));
}

void QmlFileDialogs::answer(const QUrl &chosen)
{
    Done done = std::exchange(m_pending, nullptr);
    if (done)
        done(chosen.isLocalFile() ? chosen.toLocalFile() : QString());
}

void QmlFileDialogs::cancel()
{
    answer(QUrl());
}

QUrl QmlFileDialogs::withExtension(const QUrl &file) const
{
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
    return QStringLiteral("Replace %1?").arg(file.fileName());
}
