// What the main screen lets the production line know and keeps from it: the list a batch
// uses cannot change under it, and the ports the main screen holds are not the line's.
#include "configstate.h"

#include "linetexts.h"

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
