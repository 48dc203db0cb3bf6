#pragma once
#include <functional>
#include <string>
#include <vector>

// A subcommand of daz-uvezer-cli. Each cmd_*.cpp registers its commands at start-up.
struct CliCommand {
    std::string name;
    std::string usage;    // one line: "name ARGS..."
    std::string help;     // what it does and its options, shown by "help NAME" and "NAME --help"
    std::string failure;  // what makes it end with exit status 1; "" when only usage errors fail
    std::function<int(const std::vector<std::string> &args)> run;
};

// Exit statuses shared by every command.
namespace cliexit {
constexpr int ok = 0;
constexpr int failure = 1;
constexpr int usage = 2;
}

bool registerCliCommand(CliCommand command);
const std::vector<CliCommand> &cliCommands();
