/*
 * Joins names to folders taken from the environment at each call; an unset variable leaves "/" and
 * the name.
 */
#include "testpaths.h"

#include <QProcessEnvironment>

namespace testpaths {

QString dataFile(const QString &name)
{
    return QProcessEnvironment::systemEnvironment().value("DAZ_TEST_DATA") + "/" + name;
}

QString binary(const QString &name)
{
    return QProcessEnvironment::systemEnvironment().value("DAZ_BIN_DIR") + "/" + name;
}

} // namespace testpaths
