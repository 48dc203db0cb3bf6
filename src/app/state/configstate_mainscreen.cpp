// What the main screen itself asks of the state beyond the operations of the other areas.
#include "configstate.h"

void ConfigState::recheckPorts()
{
    m_deviceLink->recheckPorts();
}

void ConfigState::setAutoConnectNewDevices(bool on)
{
    m_deviceLink->setAutoConnectNewDevices(on);
}
