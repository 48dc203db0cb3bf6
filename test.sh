#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs every test, benchmark and fuzz target (each fuzz target for a few seconds over its
# seed corpus; longer runs: scripts/fuzz.sh SECONDS). Exits non-zero on any failure.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/scripts/install-deps.sh" --tests
build="$here/build-test"
# clang compiles this build about twice as fast as g++, and the fuzz targets need it: one
# build serves the tests, the benchmarks and the fuzz targets. Line tables are all a
# sanitizer's report needs (function, file and line of each frame) and build faster than full
# debug information.
"$here/scripts/build.sh" "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug -DDAZ_SANITIZE=ON \
    -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only
cmake --build "$build" --target all_qmllint

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export LSAN_OPTIONS="suppressions=$here/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$here/tests/ubsan.supp"

# A private session bus with an unlocked keyring: Qt leaves no dbus-daemon behind and
# the credential tests meet a real Secret Service. Most tests spend their time waiting on
# timers, serial lines and the programs they start, so twice as many run at once as there are
# processors.
export XDG_DATA_HOME="$build/test-home/data" XDG_RUNTIME_DIR="$build/test-home/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
cd "$build"
dbus-run-session -- sh -c '
  echo -n daz-test-keyring | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
  ctest --output-on-failure --timeout 300 --parallel "$((2 * $(nproc)))" "$@"
' sh "$@"
