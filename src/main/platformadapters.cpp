#include "platformadapters.h"

PlatformAdapters::PlatformAdapters()
{
    // The QML singleton FileDialogRequests must be this instance: set it before QML loads.
    QmlFileDialogs::setInstance(m_fileDialogs.get());
}

PlatformAdapters::~PlatformAdapters()
{
    QmlFileDialogs::setInstance(nullptr);
}

PlatformServices PlatformAdapters::services() const
{
    PlatformServices services;
    // Set each adapter pointer here as its real implementation joins the program; a pointer
    // left null means the feature is not available.
    services.preferences = m_preferences.get();
    services.credentials = m_credentials.get();
    services.serial = m_serial.get();
    services.processes = m_processes.get();
    services.fileDialogs = m_fileDialogs.get();
    services.http = m_http.get();
    return services;
}
