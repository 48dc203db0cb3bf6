/*
 * Sorts a command's arguments into options with their values and plain words, and puts into words
 * what is wrong with them. A command describes its options with switches and valued, joined by +,
 * and passes them to parse, which stops at the first fault. The caller must look at the fault
 * before using the options, since they then hold only what came earlier. faultText turns the fault
 * into a message and prints nothing itself.
 */
#include "commandline.h"

#include <algorithm>

namespace commandline {

std::optional<std::string> Options::value(const std::string &name) const
{
    // A switch that was given yields an empty string here, not none; flag is the plain test for
    // it.
    const auto it = given.find(name);
    if (it == given.end() || it->second.empty())
        return std::nullopt;
    return it->second.front();
}

std::vector<std::string> Options::values(const std::string &name) const
{
    const auto it = given.find(name);
    return it == given.end() ? std::vector<std::string>{} : it->second;
}

Parsed parse(const std::vector<std::string> &args, const std::vector<Option> &known, bool takesWords)
{
    Parsed parsed;
    const auto fault = [&parsed](Fault::Kind kind, const std::string &argument) {
        parsed.fault = Fault{kind, argument};
        return parsed;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        const auto option = std::find_if(known.begin(), known.end(), [&arg](const Option &o) { return o.name == arg; });
        if (option == known.end()) {
            // Only a leading "--" marks an option, so "-x" or a lone "-" is taken as a word where
            // words are allowed.
            if (!takesWords || arg.rfind("--", 0) == 0)
                return fault(Fault::unknown, arg);
            parsed.options.words.push_back(arg);
            continue;
        }
        // Has to be tested before anything is stored, as storing makes the name count as given.
        if (!option->repeatable && parsed.options.given.count(arg))
            return fault(Fault::repeated, arg);
        if (!option->takesValue) {
            // One empty string is added each time, so values().size() tells how often a repeatable
            // switch came.
            parsed.options.given[arg].emplace_back();
            continue;
        }
        if (i + 1 >= args.size())
            return fault(Fault::missingValue, arg);
        // The next argument is taken as it stands, even if it looks like an option: "--since
        // --json" gives --since the value "--json" and sets no switch.
        parsed.options.given[arg].push_back(args[++i]);
    }
    return parsed;
}

std::string faultText(const Fault &fault, Wording wording)
{
    switch (fault.kind) {
    case Fault::repeated:
        return fault.argument + " is given twice";
    case Fault::missingValue:
        if (wording == Wording::device)
            return "missing value for " + fault.argument;
        if (wording == Wording::items)
            return fault.argument + " needs a value";
        // Only the registry wording gets here, and it shares the unknown text below.
        break;
    case Fault::unknown:
        break;
    }
    return (wording == Wording::items ? "unknown option " : "unknown argument ") + fault.argument;
}

std::vector<Option> switches(const std::vector<std::string> &names, bool repeatable)
{
    std::vector<Option> options;
    for (const std::string &name : names)
        options.push_back({name, false, repeatable});
    return options;
}

std::vector<Option> valued(const std::vector<std::string> &names)
{
    std::vector<Option> options;
    for (const std::string &name : names)
        options.push_back({name, true, false});
    return options;
}

std::vector<Option> operator+(std::vector<Option> a, const std::vector<Option> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace commandline
