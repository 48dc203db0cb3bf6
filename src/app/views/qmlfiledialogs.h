#pragma once
#include "filedialogs.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The program's native file dialogs. A request goes out as a signal; FileDialogsHost.qml,
// which the main window holds, opens the matching QtQuick dialog and calls answer() with
// the chosen file or folder, or with nothing when the user cancels.
class QmlFileDialogs : public QObject, public FileDialogs
{
    Q_OBJECT
    QML_NAMED_ELEMENT(FileDialogRequests)
    QML_SINGLETON

    // What the folder asked for last is for, for the folder picker's title.
    Q_PROPERTY(QString folderTitle READ folderTitle NOTIFY folderRequested)

public:
    // Deliberately not default-constructible: the engine would build its own singleton
    // instead of asking create() for the program's.
    explicit QmlFileDialogs(QObject *parent);

    // The QML singleton is the instance the program created (or an unconnected one).
    static QmlFileDialogs *create(QQmlEngine *, QJSEngine *);
    static void setInstance(QmlFileDialogs *dialogs);
    static QmlFileDialogs *instance();

    void saveFile(const QString &proposedName, Done done) override;
    void openFile(const QString &extension, Done done) override;
    void pickFolder(const QString &title, Done done) override;
    void askReplace(const QStringList &files, Answer answer) override;
    QString folderTitle() const { return m_folderTitle; }

    // The file or folder the user chose (a file: URL), or nothing: cancel().
    Q_INVOKABLE void answer(const QUrl &chosen);
    Q_INVOKABLE void cancel();
    // The answer to askReplace().
    Q_INVOKABLE void answerReplace(bool replace);

    // `file` with the proposed name's extension added when its name has none.
    Q_INVOKABLE QUrl withExtension(const QUrl &file) const;
    Q_INVOKABLE bool fileExists(const QUrl &file) const;
    // "Replace FILE?", FILE being the file's name, and the words under it.
    Q_INVOKABLE QString replaceQuestion(const QUrl &file) const;
    Q_INVOKABLE QString replaceDetail(const QUrl &file) const;

signals:
    // `proposedFile` is the proposed name in the working directory, as a file: URL.
    void saveRequested(const QString &proposedName, const QUrl &proposedFile);
    // `startFolder` is the working directory, as a file: URL.
    // `nameFilter` is ready for a dialog's nameFilters, e.g. "Configuration file (*.zoz)".
    void openRequested(const QString &nameFilter);
    void folderRequested(const QUrl &startFolder);
    // askReplace()'s question and the words under it.
    void replaceRequested(const QString &question, const QString &detail);

private:
    void start(Done done);
    Done m_pending;
    // The file askReplace() asks about: what its pending answer is given to replace it.
    QString m_replacing;
    QString m_extension; // of the name proposed for saving, e.g. ".zoz"
    QString m_folderTitle;
};
