#pragma once
#include <memory>

struct AppSettings;
class PostgresRegistry;

// The line's shared registry client with the installation's settings: its time limit
// (settings/registryTimeoutSeconds) and the certificate authorities of a private server
// (settings/caFile). Every part of the program that talks to the registry makes it here.
std::unique_ptr<PostgresRegistry> makeSharedRegistryClient(const AppSettings &settings);
void applySharedRegistrySettings(PostgresRegistry &client, const AppSettings &settings);
