#pragma once
// Every tests/qt file is built into one program (qt_tests) and stays a test of its own for
// ctest. This header is force-included into each of those files (as the target's precompiled
// header), so a file's usual QTEST_MAIN(Class) registers the class under the file's name
// instead of defining main(); "qt_tests test_history [Qt Test options]" runs that class.
// Test files need no change, and a new file is picked up by the glob as before.
#include <QtTest>

namespace testregistry {

using Run = int (*)(int argc, char **argv);

// Registers `run` under the unit (the file name without folder and extension) and the class
// name; returns true so it can initialise a static.
bool add(const char *file, const char *className, Run run);

} // namespace testregistry

// Each test class runs the way Qt Test's own main would run it: initMain(), the application
// object the file asked for, then the class.
#define DAZ_REGISTER_QTEST(TestObject, ...)                                                        \
    namespace {                                                                                    \
    int runRegistered##TestObject(int argc, char **argv)                                           \
    {                                                                                              \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                       \
        __VA_ARGS__                                                                                \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }                                                                                              \
    [[maybe_unused]] const bool registered##TestObject =                                           \
        testregistry::add(__FILE__, #TestObject, runRegistered##TestObject);                       \
    }

#undef QTEST_MAIN
#undef QTEST_GUILESS_MAIN
#undef QTEST_APPLESS_MAIN
#define QTEST_MAIN(TestObject) DAZ_REGISTER_QTEST(TestObject, QTEST_MAIN_SETUP())
#define QTEST_GUILESS_MAIN(TestObject) DAZ_REGISTER_QTEST(TestObject, QTEST_QAPP_SETUP(QCoreApplication))
#define QTEST_APPLESS_MAIN(TestObject) DAZ_REGISTER_QTEST(TestObject)
