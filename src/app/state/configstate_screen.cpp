// Small actions of the main screen that only set a field and redraw.
#include "configstate.h"
#include "undotexts.h"

#include <QTimer>

namespace {
// Typing saves once the user pauses, not on every key.
constexpr int detailsSaveDelayMs = 400;
}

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
    std::optional<UndoPoint> before = removed ? std::optional(undoPoint()) : std::nullopt;
    m_data.clear();
    itemsReplaced();
    emit changed();
    if (before)
        offerUndo(std::move(*before), undotext::cleaned(removed));
}

void ConfigState::toggleKindPanel()
{
    m_kindPanelShown = !m_kindPanelShown;
    emit changed();
}

// The device's name, company and icon are saved too (shortly after the last change): what
// the user typed must be there after a restart even when no item changes first.
void ConfigState::saveDetailsSoon()
{
    if (!m_detailsSave) {
        m_detailsSave = new QTimer(this);
        m_detailsSave->setSingleShot(true);
        m_detailsSave->setInterval(detailsSaveDelayMs);
        connect(m_detailsSave, &QTimer::timeout, this, &ConfigState::saveincahe);
    }
    m_detailsSave->start();
}

// A save still waiting is done now (the window is closing).
void ConfigState::flushDetailsSave()
{
    if (m_detailsSave && m_detailsSave->isActive()) {
        m_detailsSave->stop();
        saveincahe();
    }
}

void ConfigState::setNameText(const QString &text)
{
    endUndo();
    m_nameEditor = text;
    m_name = text;
    saveDetailsSoon();
}

void ConfigState::setCompanyText(const QString &text)
{
    endUndo();
    m_companyEditor = text;
    m_companyname = text;
    saveDetailsSoon();
}

void ConfigState::setIcon(const QString &icon)
{
    endUndo();
    m_icon = icon;
    emit changed();
    saveDetailsSoon();
}

void ConfigState::setSelectedBaudRate(const QString &rate)
{
    if (rate != selectedBaudRate())
        endUndo();
    m_flasher->setSelectedBaudRate(rate);
    emit changed();
}

void ConfigState::setEraseFlash(bool erase)
{
    m_flasher->setEraseFlash(erase);
    emit changed();
}
