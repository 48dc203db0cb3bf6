#pragma once
#include <QString>

// Where the tests find their fixtures and the built programs.
namespace testpaths {
QString dataFile(const QString &name);
QString binary(const QString &name);
}
