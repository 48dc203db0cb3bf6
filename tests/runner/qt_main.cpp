// main() of qt_tests: runs the one test class named by the first argument (the unit, such as
// "test_history", or the class name) with the remaining arguments as Qt Test's own.
#include "qtestregistry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace testregistry {
namespace {

struct Entry {
    std::string className;
    Run run;
};

// Filled by the statics of the test files before main() starts; keyed by unit.
std::map<std::string, Entry> &entries()
{
    static std::map<std::string, Entry> registered;
    return registered;
}

std::string unitOf(const char *file)
{
    std::string unit = file;
    if (const auto slash = unit.find_last_of('/'); slash != std::string::npos)
        unit.erase(0, slash + 1);
    if (const auto dot = unit.find('.'); dot != std::string::npos)
        unit.erase(dot);
    return unit;
}

} // namespace

bool add(const char *file, const char *className, Run run)
{
    entries()[unitOf(file)] = Entry{className, run};
    return true;
}

} // namespace testregistry

// A test that starts this program again as a child (QCoreApplication::applicationFilePath()
// with a test function) passes no unit: the child runs the unit its parent ran, which this
// variable in the inherited environment names.
constexpr const char *unitVariable = "DAZ_QT_TEST_UNIT";

int main(int argc, char **argv)
{
    const auto &entries = testregistry::entries();
    const char *wanted = argc > 1 ? argv[1] : "";
    for (const auto &[unit, entry] : entries) {
        if (unit != wanted && entry.className != wanted)
            continue;
        setenv(unitVariable, unit.c_str(), 1);
        // Qt Test sees the program and the options after the unit, as in a program of its own.
        std::vector<char *> args{argv[0]};
        args.insert(args.end(), argv + 2, argv + argc);
        args.push_back(nullptr);
        return entry.run(argc - 1, args.data());
    }
    if (const char *inherited = std::getenv(unitVariable)) {
        if (const auto found = entries.find(inherited); found != entries.end())
            return found->second.run(argc, argv);
    }
    std::fprintf(stderr, "Usage: %s UNIT [Qt Test options]\n%s%s%s\nUnits:\n", argv[0],
                 *wanted ? "No unit '" : "", wanted, *wanted ? "'" : "");
    for (const auto &[unit, entry] : entries)
        std::fprintf(stderr, "  %s (%s)\n", unit.c_str(), entry.className.c_str());
    return 2;
}
