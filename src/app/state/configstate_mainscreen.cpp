// What the main screen itself asks of the state beyond the operations of the other areas.
#include "configstate.h"

void ConfigState::recheckPorts()
{
    const std::optional<QStringList> names = m_services.serial ? m_services.serial->portNames() : std::nullopt;
    // The same rule as the full port listing: no list, or one blank entry for none.
    QStringList listed;
    if (names)
        listed = names->isEmpty() ? QStringList{QString()} : *names;
    if (listed == m_availablePorts)
        return;
    setAvailablePorts(names);
    emit changed();
}
