#!/usr/bin/env bash
# Installs what is missing, builds and starts DAZ Uvezer. Arguments pass to the program.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/scripts/install-deps.sh"
"$here/scripts/build.sh" "$here/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDAZ_BUILD_TESTS=OFF
exec "$here/build/bin/daz-uvezer" "$@"
