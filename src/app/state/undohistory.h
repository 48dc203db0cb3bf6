#pragma once
#include "undopoint.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// What the undo history needs of the work it takes back; the work stays its owner's.
struct UndoHooks {
    // The work as it stands, taken just before a destructive action replaces it.
    std::function<UndoPoint()> capture;
    // True, once the user has been told why, when the work must not change now.
    std::function<bool()> refused;
    // Puts a point's work back (the list, the device details, the saved record, the editors).
    std::function<void(UndoPoint)> restore;
};

// The last destructive action (Clean, a removal, a loaded file over a list, an imported
// backup): Undo takes it back until the next change of the work ends it. Each action gets a
// new number, so a notice can tell whether its Undo is still the one to take.
class UndoHistory : public QObject
{
    Q_OBJECT
    // The action Undo would take back, 0 when there is none.
    Q_PROPERTY(int undoId READ undoId NOTIFY undoChanged)

public:
    explicit UndoHistory(UndoHooks hooks, QObject *parent = nullptr);

    int undoId() const { return m_undo ? m_undoId : 0; }
    // The work a destructive action is about to replace.
    UndoPoint point() const;
    // The action is done: its notice is told, and Undo brings `point` back until the next change.
    void offer(UndoPoint point, const QString &text);
    // A change of the list or of the details ends the undo of the action before it.
    void end();
    // What Undo would bring back; null when nothing.
    const UndoPoint *pending() const { return m_undo ? &*m_undo : nullptr; }
    // Brings back what the last destructive action replaced; nothing once it has ended.
    void undo();

signals:
    void undoChanged();
    // The notice of a destructive action, followed by undoOffered with its number.
    void notice(const QString &text);
    void undoOffered(int undoId);
    // Undo put the work back (after undoChanged).
    void undone();

private:
    UndoHooks m_hooks;
    std::optional<UndoPoint> m_undo;
    int m_undoId = 0;
};
