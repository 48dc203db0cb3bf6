#pragma once
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QQuickItem;
class QQuickWindow;

// Mends the file dialogs Qt draws itself when no platform theme or portal offers native
// ones (plain X11 desktops). There, the save dialog's name field is only for show (a typed
// name never reaches the chosen file) and the file list takes the keyboard; the open dialog
// highlights a file it has not selected, so Open stays disabled; and the folder dialog
// cannot choose a folder without subfolders. Opened over a native dialog it does nothing.
class QtDrawnDialog : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    // The QtQuick.Dialogs FileDialog or FolderDialog to mend.
    Q_PROPERTY(QObject *dialog READ dialog WRITE setDialog NOTIFY dialogChanged)

public:
    using QObject::QObject;

    QObject *dialog() const { return m_dialog; }
    void setDialog(QObject *dialog);

    // True when Qt draws `dialog` itself: its helper is Qt's (QQuickPlatformFileDialog,
    // QQuickPlatformFolderDialog), not the platform theme's.
    Q_INVOKABLE bool drawnByQt() const;
    // Call right after opening the dialog: the name field takes the keyboard with the
    // proposed name selected, and the accept button follows what the dialog shows.
    Q_INVOKABLE void opened();
    // The file the name field names, in the folder shown; empty when the field is blank.
    Q_INVOKABLE QUrl typedFile() const;
    // The folder the dialog shows now.
    Q_INVOKABLE QUrl shownFolder() const;

signals:
    void dialogChanged();
    // Return in the name field with a name in it.
    void nameEntered();

private slots:
    void nameAccepted();
    void selectHighlightedFile();
    void selectShownFolder();

private:
    QObject *shownDialog(QQuickWindow *window) const;
    void takeOver(QObject *shown);

    QPointer<QObject> m_dialog;
    QPointer<QObject> m_shown;     // Qt's dialog on screen (a popup of the window)
    QPointer<QQuickItem> m_nameField;
    QPointer<QQuickItem> m_fileList;
};
