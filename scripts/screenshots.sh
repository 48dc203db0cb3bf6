#!/usr/bin/env bash
# Makes the pictures of the main screen under docs/: the first start, a full item list, the
# drawer open, the pin editor open, a pin the chip lacks, the remove prompt, a notice, the
# Undo of a removal, the save dialog and the production line (a batch of boards, a board
# pulled while it restarts, a start refused for want of a flasher, a long reason in a tile's
# tool tip, the yield of a shift beside the tiles), each on simulated devices, with the program
# drawn on a virtual X display.
# Usage: scripts/screenshots.sh [BUILD_DIR]  (default: build, as run.sh makes it)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
if [ ! -x "$build/bin/daz-uvezer" ]; then
    scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDAZ_BUILD_TESTS=OFF
fi
mkdir -p docs
# The save dialog lists the folder it is run in: a folder of sample work, not the sources.
samples="$(mktemp -d)"
trap 'rm -rf "$samples"' EXIT
touch "$samples/device_ESP32.zoz" "$samples/Garden.json" "$samples/Kitchen.json"
bin="$(realpath "$build/bin/daz-uvezer")"
for view in empty list drawer pineditor chippins remove notice undo savedialog productionline linepulled lineblocked linereason; do
    shot="$PWD/docs/main-screen-$view.png"
    (cd "$samples" && xvfb-run -a -s "-screen 0 1600x1000x24" "$bin" --demo "$view" --screenshot "$shot")
    echo "wrote docs/main-screen-$view.png"
done
# The yield's picture counts a shift's station log of its own, not the passes of the others.
shift="$samples/shift"
shot="$PWD/docs/main-screen-lineyield.png"
mkdir -p "$shift"
(cd "$shift" && xvfb-run -a -s "-screen 0 1600x1000x24" "$bin" --demo lineyield --screenshot "$shot")
echo "wrote docs/main-screen-lineyield.png"
