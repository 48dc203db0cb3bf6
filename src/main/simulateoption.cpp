/*
 * Turns the command line into a board count or an error text for the terminal. A scan over the
 * arguments picks out the option in either spelling through givenAt, and only afterwards is its
 * value checked, so a repeated option is reported before a bad number. The result holds a count
 * from 1 to maxBoards, or 0 when the option is absent or wrong.
 */
#include "simulateoption.h"

#include "simulatedboards.h"
#include "terminaltext.h"

#include <optional>

namespace {

const QString countWanted = QStringLiteral("the number of boards, 1 to %1").arg(SimulatedBoards::maxBoards);

// The option where it is given: how many arguments it takes up, and its value (none when
// "--simulate" comes last).
struct Given {
    qsizetype arguments = 1;
    std::optional<QString> value;
};

std::optional<Given> givenAt(const QStringList &arguments, qsizetype at)
{
    const QString &argument = arguments.at(at);
    if (argument == simulateOptionName) {
        if (at + 1 < arguments.size())
            return Given{2, arguments.at(at + 1)};
        return Given{1, std::nullopt};
    }
    // "--simulate=" alone gives an empty value, which is refused later as not a number.
    if (argument.startsWith(simulateOptionName + QLatin1Char('=')))
        return Given{1, argument.mid(simulateOptionName.size() + 1)};
    return std::nullopt;
}

} // namespace

SimulateOption simulateOption(const QStringList &arguments)
{
    std::optional<Given> given;
    for (qsizetype at = 0; at < arguments.size();) {
        const std::optional<Given> here = givenAt(arguments, at);
        if (!here) {
            ++at;
            continue;
        }
        if (given)
            return {0, simulateOptionName + QStringLiteral(" is given twice")};
        given = here;
        // Steps over the value too: in "--simulate --simulate" the second word is the value and is
        // refused as a number, not as a repeat.
        at += here->arguments;
    }
    if (!given)
        return {};
    if (!given->value)
        return {0, QStringLiteral("%1 needs %2, as in \"%1 3\"").arg(simulateOptionName, countWanted)};
    bool isNumber = false;
    const int boards = given->value->toInt(&isNumber);
    if (!isNumber || boards < 1 || boards > SimulatedBoards::maxBoards) {
        const QString shown = QString::fromStdString(terminalText(given->value->toStdString()));
        return {0, QStringLiteral("%1 takes %2, not \"%3\"").arg(simulateOptionName, countWanted, shown)};
    }
    return {boards, {}};
}
