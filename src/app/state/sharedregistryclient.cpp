#include "sharedregistryclient.h"

#include "appsettings.h"
#include "postgresregistry.h"

#include <algorithm>

std::unique_ptr<PostgresRegistry> makeSharedRegistryClient(const AppSettings &settings)
{
    auto client = std::make_unique<PostgresRegistry>();
    applySharedRegistrySettings(*client, settings);
    return client;
}

void applySharedRegistrySettings(PostgresRegistry &client, const AppSettings &settings)
{
    // A day is more than any server needs, and keeps the milliseconds in range.
    client.setTimeLimit(std::clamp(settings.registryTimeoutSeconds, 1, 24 * 3600) * 1000);
    client.setCaFile(settings.caFile);
}
