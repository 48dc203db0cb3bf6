/*
 * Holds at most one undo point: a new offer overwrites the last, and ending or taking the undo
 * empties the slot.
 */
#include "undohistory.h"

UndoHistory::UndoHistory(UndoHooks hooks, QObject *parent) : QObject(parent), m_hooks(std::move(hooks))
{
}

UndoPoint UndoHistory::point() const
{
    return m_hooks.capture ? m_hooks.capture() : UndoPoint{};
}

void UndoHistory::offer(UndoPoint point, const QString &text)
{
    m_undo = std::move(point);
    ++m_undoId;
    emit undoChanged();
    emit notice(text);
    emit undoOffered(m_undoId);
}

void UndoHistory::end()
{
    if (!m_undo)
        return;
    m_undo.reset();
    emit undoChanged();
}

void UndoHistory::undo()
{
    if (!m_undo || (m_hooks.refused && m_hooks.refused()))
        return;
    // The slot is emptied before restore runs, so an end() reached from the restore returns
    // without a signal.
    UndoPoint point = std::move(*m_undo);
    m_undo.reset();
    if (m_hooks.restore)
        m_hooks.restore(std::move(point));
    emit undoChanged();
    emit undone();
}
