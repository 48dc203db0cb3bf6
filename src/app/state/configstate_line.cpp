// What the main screen lets the production line know and keeps from it: the list a batch
// uses cannot change under it, and the ports the main screen holds are not the line's.
#include "configstate.h"

#include "boardadapters.h"
#include "linetexts.h"

void ConfigState::setListLocked(bool locked)
{
    if (locked == m_listLocked)
        return;
    m_listLocked = locked;
    emit changed();
}

bool ConfigState::refuseListChange()
{
    if (!m_listLocked)
        return false;
    emit notice(linetext::listLocked);
    return true;
}

void ConfigState::setNewPortsTakenElsewhere(bool taken)
{
    m_newPortsTakenElsewhere = taken;
}

void ConfigState::setLineFlashing(bool flashing)
{
    if (flashing == m_lineFlashing)
        return;
    m_lineFlashing = flashing;
    emit changed();
}

QStringList ConfigState::portsInUse() const
{
    QStringList ports;
    if (linkOpen())
        ports << m_linkPort;
    // The flasher has the port the main screen gave it until the device has restarted.
    if (flasherHasPort() && !m_flasherPort.isEmpty() && !ports.contains(m_flasherPort))
        ports << m_flasherPort;
    return ports;
}

QString ConfigState::portDescription(const QString &port) const
{
    return m_portDescriptions.value(port);
}

bool ConfigState::portOnBoardAdapter(const QString &port) const
{
    const auto usbId = m_portUsbIds.constFind(port);
    return usbId != m_portUsbIds.constEnd() && isBoardAdapter(*usbId);
}
