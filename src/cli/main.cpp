/*
 * Runs one command of the command-line program and turns its result into the exit status. Commands
 * add themselves to a shared table through registerCliCommand, and both the usage list and the
 * lookup by name read that table. main sets up the Qt application and the log handler first, then
 * answers the help and version words itself. Anything else is looked up as a command name, and
 * that command gets the arguments after its name.
 */
#include "command.h"
#include "terminaltext.h"
#include "tlslibrary.h"

#include <QCoreApplication>

#include <algorithm>
#include <iostream>

std::vector<CliCommand> &commandTable()
{
    // Built on the first call, so a registration made during static initialisation finds the table
    // ready, whatever order the source files are initialised in.
    static std::vector<CliCommand> table;
    return table;
}

bool registerCliCommand(CliCommand command)
{
    commandTable().push_back(std::move(command));
    return true;
}

const std::vector<CliCommand> &cliCommands()
{
    return commandTable();
}

namespace {

void printUsage(std::ostream &out)
{
    out << "Usage: daz-uvezer-cli COMMAND [ARGS...]\n"
           "       daz-uvezer-cli --help | --version | help COMMAND\n\n"
           "Commands:\n";
    // Sorts a copy: the table keeps its registration order, which can depend on how the program
    // was linked.
    std::vector<CliCommand> sorted = cliCommands();
    std::sort(sorted.begin(), sorted.end(), [](auto &a, auto &b) { return a.name < b.name; });
    for (const CliCommand &c : sorted)
        out << "  " << c.usage << "\n";
    out << "\nRun daz-uvezer-cli help COMMAND (or COMMAND --help) for its options and what its\n"
           "exit statuses mean. Exit status: 0 success, 1 failure, 2 usage error.\n";
}

// The diagnostic log (--verbose) carries the device's replies and the system's texts: they
// reach the terminal escaped, as every outside text does.
void logToTerminal(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    std::cerr << terminalText(qFormatLogMessage(type, context, message).toStdString()) << std::endl;
}

// The pointer leads into the table, so a later registration, which may move the entries, would
// leave it dangling.
const CliCommand *findCommand(const std::string &name)
{
    for (const CliCommand &c : cliCommands())
        if (c.name == name)
            return &c;
    return nullptr;
}

void printCommandHelp(const CliCommand &c)
{
    std::cout << "Usage: daz-uvezer-cli " << c.usage << "\n\n" << c.help << "\n\nExit status:\n  0  success\n";
    // The failure text may end with further statuses, each starting a line with
    // "\nN  "; they are listed after the usage error.
    std::string failure = c.failure;
    std::string more;
    // With "no port\n3  refused" the newline is at 7, followed by '3' and two spaces: `more`
    // becomes "3  refused" and `failure` "no port". Digits start at 3 because 0, 1 and 2 have
    // their own lines here. The length test comes first so that the characters read after the
    // newline exist.
    for (std::size_t at = failure.find('\n'); at != std::string::npos; at = failure.find('\n', at + 1))
        if (at + 3 < failure.size() && failure[at + 1] >= '3' && failure[at + 1] <= '9' && failure.compare(at + 2, 2, "  ") == 0) {
            more = failure.substr(at + 1);
            failure.erase(at);
            break;
        }
    // Five spaces match the width of "  1  ", so continued lines stand under the text of the
    // first.
    const auto indent = [](std::string text) {
        for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
            text.insert(at + 1, "     ");
        return text;
    };
    if (!failure.empty())
        std::cout << "  1  " << indent(failure) << "\n";
    std::cout << "  2  usage error: an unknown or repeated option, a missing or malformed argument\n";
    if (!more.empty())
        std::cout << "  " << indent(more) << "\n";
}

} // namespace

int main(int argc, char *argv[])
{
    keepTlsLibraryUntilExit();
    // Commands that talk to ports, processes or the network need an event loop.
    QCoreApplication app(argc, argv);
    // A QSettings built without arguments finds its storage by these two names, so they are set
    // before a command can load settings.
    QCoreApplication::setApplicationName("DAZ Uvezer");
    QCoreApplication::setOrganizationName("DAZ");
    qInstallMessageHandler(logToTerminal);

    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        printUsage(std::cerr);
        return cliexit::usage;
    }
    const std::string &first = args.front();
    if (first == "--help" || first == "-h") {
        printUsage(std::cout);
        return cliexit::ok;
    }
    if (first == "--version") {
        std::cout << "daz-uvezer-cli " << DAZ_VERSION << "\n";
        return cliexit::ok;
    }
    if (first == "help") {
        if (args.size() == 1) {
            printUsage(std::cout);
            return cliexit::ok;
        }
        const CliCommand *c = findCommand(args[1]);
        if (!c) {
            std::cerr << "daz-uvezer-cli: unknown command \"" << terminalText(args[1]) << "\"\n\n";
            printUsage(std::cerr);
            return cliexit::usage;
        }
        printCommandHelp(*c);
        return cliexit::ok;
    }
    const CliCommand *command = findCommand(first);
    if (!command) {
        std::cerr << "daz-uvezer-cli: unknown command \"" << terminalText(first)
                  << "\"; run daz-uvezer-cli --help for the list\n";
        return cliexit::usage;
    }
    std::vector<std::string> rest(args.begin() + 1, args.end());
    // Looked for anywhere in the arguments and before the command parses them, so "--name --help"
    // also prints the help and runs nothing.
    if (std::find(rest.begin(), rest.end(), "--help") != rest.end()) {
        printCommandHelp(*command);
        return cliexit::ok;
    }
    return command->run(rest);
}
