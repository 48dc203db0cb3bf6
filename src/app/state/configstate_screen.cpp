// Small actions of the main screen that only set a field and redraw.
#include "configstate.h"
#include "undotexts.h"

void ConfigState::setOnlinemode(bool on)
{
    if (on != m_onlinemode)
        endUndo();
    m_onlinemode = on;
    emit changed();
}

// Clean empties the list without asking and without saving: the stored work keeps the
// old list until the next change of the item list saves. Undo brings the list back.
void ConfigState::clean()
{
    if (refuseListChange())
        return;
    const std::size_t removed = m_data.size();
    std::optional<UndoPoint> before = removed ? std::optional(m_undoHistory->point()) : std::nullopt;
    m_data.clear();
    itemsReplaced();
    emit changed();
    if (before)
        m_undoHistory->offer(std::move(*before), undotext::cleaned(removed));
}

void ConfigState::toggleKindPanel()
{
    m_kindPanelShown = !m_kindPanelShown;
    emit kindPanelShownChanged();
}

void ConfigState::setNameText(const QString &text)
{
    endUndo();
    m_nameEditor = text;
    m_name = text;
    m_savedWork->saveSoon();
}

void ConfigState::setCompanyText(const QString &text)
{
    endUndo();
    m_companyEditor = text;
    m_companyname = text;
    m_savedWork->saveSoon();
}

void ConfigState::setIcon(const QString &icon)
{
    endUndo();
    m_icon = icon;
    emit changed();
    m_savedWork->saveSoon();
}

void ConfigState::setSelectedBaudRate(const QString &rate)
{
    if (rate != selectedBaudRate())
        endUndo();
    m_flasher->setSelectedBaudRate(rate);
}

void ConfigState::setEraseFlash(bool erase)
{
    m_flasher->setEraseFlash(erase);
}
