#include "postgresregistry.h"

// PLACEHOLDER: the passes table is being built; replace every function here.
SharedRegistry::UpsertResult PostgresRegistry::recordPass(const PassRecord &, QString *error)
{
    if (error)
        *error = QStringLiteral("passes are not recorded yet");
    return {};
}

std::optional<std::vector<PassRecord>> PostgresRegistry::passesOf(const QString &, QString *error)
{
    if (error)
        *error = QStringLiteral("passes are not recorded yet");
    return std::nullopt;
}

std::optional<EarlierPasses> PostgresRegistry::earlierPasses(const QString &, QString *error)
{
    if (error)
        *error = QStringLiteral("passes are not recorded yet");
    return std::nullopt;
}

std::optional<PassReport> PostgresRegistry::report(const QString &, const QString &, QString *error)
{
    if (error)
        *error = QStringLiteral("passes are not recorded yet");
    return std::nullopt;
}
