#pragma once
// What the registry command's files share: registry report and registry show each have a file
// of their own beside cmd_registry.cpp.
#include <QString>

#include <optional>
#include <string>
#include <vector>

class PostgresRegistry;

namespace cmd_registry {

// "registry: MESSAGE" on standard error; the failure status.
int fail(const std::string &message);
// The same and the usage line; the usage status.
int usageError(const std::string &message);
// The shared registry's address: `option`, else the setting; "" when there is none. The
// registry takes the settings' bounds.
QString registryUri(const std::optional<std::string> &option, PostgresRegistry &registry);
bool openRegistry(PostgresRegistry &registry, const QString &uri, QString *error);
// With no shared registry, what the working folder holds: the text of the file at `path`;
// none when there is no such file, and then `failure` is 0. A file that cannot be read ends
// the command: none, with `failure` its status.
std::optional<std::string> workingFile(const QString &path, int *failure);

} // namespace cmd_registry

namespace cmd_registry_report {
// registry report [--since TIME] [--station NAME] [--json|--csv] [--registry URI]
int run(const std::vector<std::string> &args);
}

namespace cmd_registry_show {
// registry show ID: from the shared registry at `uri`, or from the working folder when it is "".
int run(const std::string &id, const QString &uri, PostgresRegistry &registry);
}
