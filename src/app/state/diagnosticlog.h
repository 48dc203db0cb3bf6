#pragma once
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

// The diagnostic log (each message sent, each reply taken, the flasher's arguments, the port
// watch) goes to standard error only when asked for: its categories, "daz.*", pass nothing
// below a warning by default. QT_LOGGING_RULES still has the last word, as in any Qt program.
namespace diagnosticlog {

inline const QString verboseOption = QStringLiteral("--verbose");

inline void show()
{
    QLoggingCategory::setFilterRules(QStringLiteral("daz.*=true"));
}

// The window's command line: "--verbose" shows the log.
inline void showIfAsked(const QStringList &arguments)
{
    if (arguments.contains(verboseOption))
        show();
}

} // namespace diagnosticlog
