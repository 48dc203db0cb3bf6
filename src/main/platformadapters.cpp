#include "platformadapters.h"

PlatformAdapters::PlatformAdapters() = default;

PlatformAdapters::~PlatformAdapters() = default;

PlatformServices PlatformAdapters::services() const
{
    PlatformServices services;
    // Set each adapter pointer here as its real implementation joins the program; a pointer
    // left null means the feature is not available.
    services.preferences = m_preferences.get();
    services.credentials = m_credentials.get();
    services.serial = m_serial.get();
    services.processes = m_processes.get();
    return services;
}
