#pragma once
#include <QString>
#include <QStringList>

#include <functional>

// The native file dialogs. Each call returns at once and later calls `done` once with the
// chosen path, or with an empty text when the user cancelled.
class FileDialogs
{
public:
    using Done = std::function<void(const QString &path)>;
    // True when the user chose to replace.
    using Answer = std::function<void(bool replace)>;
    virtual ~FileDialogs() = default;
    // Save: all files listed, `proposedName` filled in, asks before replacing a file. A name
    // typed without an extension gets the proposed name's (".zoz", ".json", ".csv").
    virtual void saveFile(const QString &proposedName, Done done) = 0;
    // Open one file whose name ends in `extension` (".zoz", ".json").
    virtual void openFile(const QString &extension, Done done) = 0;
    // Pick a folder; `title` says what it is for.
    virtual void pickFolder(const QString &title, Done done) = 0;
    // The question a save dialog asks before replacing, for files the program is about to
    // write into a folder the user picked: `files` are the paths that exist already. Keeping
    // them is the choice offered first.
    virtual void askReplace(const QStringList &files, Answer answer) = 0;
};
