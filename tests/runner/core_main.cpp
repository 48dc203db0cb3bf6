// The one program of the core tests. Each tests/core file stays a test of its own for ctest:
// "core_tests --unit test_save" runs the tests written in test_save.cpp and nothing else.
// Without --unit every test runs; an explicit --gtest_filter wins over --unit.
#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <string>
#include <string_view>

namespace {

// "…/tests/core/test_save.cpp" -> "test_save".
std::string_view unitOf(std::string_view file)
{
    if (const auto slash = file.find_last_of('/'); slash != std::string_view::npos)
        file.remove_prefix(slash + 1);
    if (const auto dot = file.find('.'); dot != std::string_view::npos)
        file = file.substr(0, dot);
    return file;
}

// The gtest filter naming every test written in `unit`; empty when it has none.
std::string filterFor(std::string_view unit)
{
    std::string filter;
    const testing::UnitTest &all = *testing::UnitTest::GetInstance();
    for (int s = 0; s < all.total_test_suite_count(); ++s) {
        const testing::TestSuite &suite = *all.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const testing::TestInfo &test = *suite.GetTestInfo(t);
            if (unitOf(test.file()) != unit)
                continue;
            if (!filter.empty())
                filter += ':';
            filter += suite.name();
            filter += '.';
            filter += test.name();
        }
    }
    return filter;
}

} // namespace

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::string unit;
        if (arg == "--unit" && i + 1 < argc)
            unit = argv[i + 1];
        else if (arg.starts_with("--unit="))
            unit = arg.substr(std::strlen("--unit="));
        else
            continue;
        const std::string filter = filterFor(unit);
        if (filter.empty()) {
            // A unit with no tests is a wrong name or a file that was left out of the build.
            std::cerr << "core_tests: no tests in unit '" << unit << "'\n";
            return 2;
        }
        if (GTEST_FLAG_GET(filter) == "*")
            GTEST_FLAG_SET(filter, filter);
        break;
    }
    return RUN_ALL_TESTS();
}
