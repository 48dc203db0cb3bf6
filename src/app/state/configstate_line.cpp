// What the main screen lets the production line know and keeps from it: the list a batch
// uses cannot change under it, the ports the main screen holds are not the line's, and a
// recipe the line loads becomes the work on screen.
#include "configstate.h"

#include "linetexts.h"
#include "undotexts.h"

void ConfigState::setListLocked(bool locked)
{
    if (locked == m_listLocked)
        return;
    m_listLocked = locked;
}

bool ConfigState::refuseListChange()
{
    if (!m_listLocked)
        return false;
    emit notice(linetext::listLocked);
    return true;
}

void ConfigState::setLineFlashing(bool flashing)
{
    if (flashing == m_lineFlashing)
        return;
    m_lineFlashing = flashing;
    emit lineFlashingChanged();
}

QStringList ConfigState::portsInUse() const
{
    QStringList ports;
    if (linkOpen())
        ports << m_deviceLink->linkPort();
    // The flasher has the port the main screen gave it until the device has restarted.
    if (flasherHasPort() && !m_flasher->port().isEmpty() && !ports.contains(m_flasher->port()))
        ports << m_flasher->port();
    return ports;
}

bool ConfigState::takeRecipeWork(ItemList items, const QString &name, const QString &company, const QString &icon,
                                 const QString &fileName)
{
    if (refuseListChange())
        return false;
    // Over an empty list nothing is lost.
    const std::size_t replaced = m_data.size();
    std::optional<UndoPoint> before = replaced ? std::optional(m_undoHistory->point()) : std::nullopt;
    endUndo();
    m_data = std::move(items);
    m_name = m_nameEditor = name;
    m_companyname = m_companyEditor = company;
    m_icon = icon;
    itemsReplaced();
    emit editorsChanged();
    emit changed();
    m_savedWork->saveSoon();
    if (before)
        m_undoHistory->offer(std::move(*before), undotext::loadedOver(fileName, replaced));
    return true;
}
