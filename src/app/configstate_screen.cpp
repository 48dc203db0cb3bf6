// Small actions of the main screen that only set a field and redraw.
#include "configstate.h"

void ConfigState::setOnlinemode(bool on)
{
    m_onlinemode = on;
    emit changed();
}

// Clean empties the list without asking and without saving: the stored work keeps the
// old list until the next change of the item list saves.
void ConfigState::clean()
{
    m_data.clear();
    itemsReplaced();
    emit changed();
}

void ConfigState::toggleKindPanel()
{
    m_kindPanelShown = !m_kindPanelShown;
    emit changed();
}

void ConfigState::setNameText(const QString &text)
{
    m_nameEditor = text;
    m_name = text;
}

void ConfigState::setCompanyText(const QString &text)
{
    m_companyEditor = text;
    m_companyname = text;
}

void ConfigState::setIcon(const QString &icon)
{
    m_icon = icon;
    emit changed();
}

void ConfigState::setSelectedBaudRate(const QString &rate)
{
    m_selectedBaudRate = rate;
    emit changed();
}

void ConfigState::setEraseFlash(bool erase)
{
    m_eraseFlash = erase;
    emit changed();
}
