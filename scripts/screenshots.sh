#!/usr/bin/env bash
# Makes the pictures of the main screen under docs/: the first start, a full item list, the
# drawer open, the pin editor open, a pin the chip lacks, the remove prompt and a notice,
# each on a simulated device, with the program drawn on a virtual X
# display. Usage: scripts/screenshots.sh [BUILD_DIR]  (default: build, as run.sh makes it)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
if [ ! -x "$build/bin/daz-uvezer" ]; then
    scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDAZ_BUILD_TESTS=OFF
fi
mkdir -p docs
for view in empty list drawer pineditor chippins remove notice; do
    xvfb-run -a -s "-screen 0 1600x1000x24" \
        "$build/bin/daz-uvezer" --demo "$view" --screenshot "docs/main-screen-$view.png"
    echo "wrote docs/main-screen-$view.png"
done
