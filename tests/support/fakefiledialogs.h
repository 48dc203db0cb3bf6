#pragma once
#include "filedialogs.h"

#include <QFileInfo>
#include <QList>
#include <QStringList>

// Answers every dialog at once with the next queued path ("" = cancelled) and records
// what was asked.
class FakeFileDialogs : public FileDialogs
{
public:
    QStringList answers;
    // Answers to the questions before replacing; none left: the files are kept.
    QList<bool> replaceAnswers;
    QStringList asked;   // "save:NAME", "open:EXT", "folder:TITLE", "replace:NAME,NAME"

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
    void pickFolder(const QString &title, Done done) override
    {
        asked << "folder:" + title;
        done(next());
    }
    void askReplace(const QStringList &files, Answer answer) override
    {
        QStringList names;
        for (const QString &file : files)
            names << QFileInfo(file).fileName();
        asked << "replace:" + names.join(',');
        answer(!replaceAnswers.isEmpty() && replaceAnswers.takeFirst());
    }

private:
    QString next() { return answers.isEmpty() ? QString() : answers.takeFirst(); }
};
