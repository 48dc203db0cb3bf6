#pragma once
// The one reader of the commands' arguments: "--name value" options, "--flag" switches and
// (where a command takes them) plain words, with the texts that say what is wrong.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace commandline {

struct Option {
    std::string name;         // "--port"
    bool takesValue = false;  // "--port PORT" rather than a switch "--json"
    bool repeatable = false;  // given more than once: every value kept, in order
};

struct Options {
    std::vector<std::string> words;                         // the plain words, in order
    std::map<std::string, std::vector<std::string>> given;  // each option's values ("" for a switch)

    // The option's value; none when it was not given.
    std::optional<std::string> value(const std::string &name) const;
    // Every value of a repeatable option, in the order given.
    std::vector<std::string> values(const std::string &name) const;
    bool flag(const std::string &name) const { return given.count(name) > 0; }
};

// What is wrong with the arguments, at the first argument that is.
struct Fault {
    enum Kind { unknown, missingValue, repeated } kind = unknown;
    std::string argument;
};

// Reads `args`. An argument that is none of `known` is a plain word when `takesWords` and it
// does not start with "--", and otherwise unknown. An option that is not repeatable is
// given twice when it comes again (which of two values was meant cannot be guessed).
struct Parsed {
    Options options;
    std::optional<Fault> fault;
};
Parsed parse(const std::vector<std::string> &args, const std::vector<Option> &known, bool takesWords);

// The words each family of commands says a fault in: the device commands ("unknown argument
// --x", "missing value for --port"), the item commands ("unknown option --x", "--chip needs a
// value") and registry (which calls a missing value an unknown argument). A repeated option
// is "--chip is given twice" in each.
enum class Wording { device, items, registry };
std::string faultText(const Fault &fault, Wording wording);

// The options of a list of names, each a switch or each taking a value, once each.
std::vector<Option> switches(const std::vector<std::string> &names, bool repeatable = false);
std::vector<Option> valued(const std::vector<std::string> &names);
std::vector<Option> operator+(std::vector<Option> a, const std::vector<Option> &b);

} // namespace commandline
