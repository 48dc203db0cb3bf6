#pragma once
#include <QString>

#include <functional>

// The native file dialogs. Each call returns at once and later calls `done` once with the
// chosen path, or with an empty text when the user cancelled.
class FileDialogs
{
public:
    using Done = std::function<void(const QString &path)>;
    virtual ~FileDialogs() = default;
    // Save: all files listed, `proposedName` filled in, asks before replacing a file. A name
    // typed without an extension gets the proposed name's (".zoz", ".json", ".csv").
    virtual void saveFile(const QString &proposedName, Done done) = 0;
    // Open one file whose name ends in `extension` (".zoz", ".json").
    virtual void openFile(const QString &extension, Done done) = 0;
    // Pick a folder.
    virtual void pickFolder(Done done) = 0;
};
