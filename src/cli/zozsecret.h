#pragma once
// The installation's configuration-file key and IV, as the core reads .zoz files with them.
#include "appsettings.h"
#include "itemsfile.h"

inline std::string_view bytesOf(const QByteArray &bytes)
{
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

inline ZozSecret zozSecretOf(const AppSettings &settings)
{
    return {bytesOf(settings.zozKey), bytesOf(settings.zozIv)};
}
