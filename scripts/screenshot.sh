#!/usr/bin/env bash
# Makes docs/screenshot.png, the picture of the main window in the README: the program draws
# its first frame on a virtual X display (full Material rendering) and writes it out.
# Usage: scripts/screenshot.sh [BUILD_DIR]  (default: build, as run.sh makes it)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
if [ ! -x "$build/bin/daz-uvezer" ]; then
    scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDAZ_BUILD_TESTS=OFF
fi
mkdir -p docs
xvfb-run -a -s "-screen 0 1600x1000x24" "$build/bin/daz-uvezer" --screenshot docs/screenshot.png
echo "wrote docs/screenshot.png"
