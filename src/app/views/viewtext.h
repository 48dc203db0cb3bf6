#pragma once
#include <QString>

#include <string>

// The core's UTF-8 texts as the view's QStrings.
inline QString text(const std::string &value)
{
    return QString::fromStdString(value);
}
