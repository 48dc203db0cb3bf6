#pragma once
#include "filedialogs.h"

#include <QStringList>

// Answers every dialog at once with the next queued path ("" = cancelled) and records
// what was asked.
class FakeFileDialogs : public FileDialogs
{
public:
    QStringList answers;
    QStringList asked;   // "save:NAME", "open:EXT", "folder"

    void saveFile(const QString &proposedName, Done done) override
    {
        asked << "save:" + proposedName;
        done(next());
    }
    void openFile(const QString &extension, Done done) override
    {
        asked << "open:" + extension;
        done(next());
    }
    void pickFolder(Done done) override
    {
        asked << "folder";
        done(next());
    }

private:
    QString next() { return answers.isEmpty() ? QString() : answers.takeFirst(); }
};
