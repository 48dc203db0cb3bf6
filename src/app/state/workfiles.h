#pragma once
#include "appsettings.h"
#include "configitem.h"
#include "keysfile.h"
#include "platformservices.h"

#include <QObject>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

class SavedWork;
class UndoHistory;
struct SavedValues;
struct WidgetFile;

// The work as the files are written from it.
struct FileWork {
    ItemList data;
    QString name;
    QString companyname;
    QString ctype;
    // The app widget description and its hash ({} and "" before the first one).
    nlohmann::ordered_json fullwidget = nlohmann::ordered_json::object();
    QString hash;
};

// What the work files need of the work they read and write; the work stays its owner's.
struct WorkFilesHooks {
    std::function<FileWork()> work;
    // True, once the user has been told why, when the item list must not change now.
    std::function<bool()> refused;
    // A loaded configuration file's list in place of the list (not saved).
    std::function<void(ItemList)> replaceItems;
    // Makes the file variant of the widget description from the items; false (the user has
    // been told) when they cannot be described.
    std::function<bool()> describeWidget;
    // A loaded widget file's description, hash, device name and company name.
    std::function<void(const WidgetFile &)> takeWidget;
    // An imported backup's work, once its record is stored; true when the connected board
    // kept its own chip type, device id, MAC address and key.
    std::function<bool(const SavedValues &)> takeBackup;
};

// The five file actions of the top bar (configuration file, widget file, both into one
// folder, backup of the saved work, keys file): each opens its dialog and reports as notices.
class WorkFiles : public QObject
{
    Q_OBJECT

public:
    WorkFiles(PlatformServices services, AppSettings settings, WorkFilesHooks hooks, UndoHistory *undoHistory,
              SavedWork *savedWork, QObject *parent = nullptr);
    ~WorkFiles() override;

    // The configuration file (.zoz): the item list, sealed with the installation's key.
    void saveZozFile();
    void loadZozFile();
    // The widget file (.json): the description, its hash and the names.
    void saveWidgetFile();
    void loadWidgetFile();
    // Both files into a folder named after the device; asks before replacing either.
    void saveBoth();
    // The saved-work record copied to a file as it stands, and back.
    void exportBackup();
    void importBackup();
    // The server token, password and host the maker hands out.
    void loadKeys();

    // The same without a dialog, on a file the user picked.
    void readZozFile(const QString &path);
    void readWidgetFile(const QString &path);
    void saveBothInto(const QString &folder);
    void importBackupFile(const QString &path);
    void readKeysFile(const QString &path);

signals:
    void notice(const QString &text);

private:
    // Where Save Both Files writes, inside the folder the user picked.
    struct BothPaths {
        QString folderName; // the device name, as the widget file's "name" and the notice give it
        QString target, zoz, widget;
    };
    BothPaths bothPaths(const QString &folder) const;
    bool refuseUnnamedBoth();
    void saveBothAsking(const QString &folder);
    bool writeZozFile(const QString &path);
    bool writeWidgetFile(const QString &path, const QString &name);
    // Opens the dialog asking for a file to read; `read` gets the chosen path.
    void pickFileToRead(const QString &extension, void (WorkFiles::*read)(const QString &));

    PlatformServices m_services;
    AppSettings m_settings;
    WorkFilesHooks m_hooks;
    UndoHistory *m_undoHistory;
    SavedWork *m_savedWork;
};
