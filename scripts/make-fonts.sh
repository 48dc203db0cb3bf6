#!/usr/bin/env bash
# Regenerates the bundled fonts under fonts/: Acme and ABeeZee (regular, Latin) from the
# npm packages @fontsource/acme and @fontsource/abeezee, converted from WOFF2 to TTF,
# with their SIL Open Font License texts. Needs npm and woff2_decompress (package woff2).
# Usage: scripts/make-fonts.sh
set -euo pipefail
cd "$(dirname "$0")/.."

ACME_VERSION=5.3.0
ABEEZEE_VERSION=5.3.0

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
npm install --prefix "$work" --no-save --no-audit --no-fund --silent \
    "@fontsource/acme@$ACME_VERSION" "@fontsource/abeezee@$ABEEZEE_VERSION" >/dev/null

# Converts one package's regular Latin face and copies its licence beside it.
convert_font() {
    local package="$1" file="$2" target="$3"
    local dir="$work/node_modules/@fontsource/$package"
    cp "$dir/files/$file.woff2" "$work/$target.woff2"
    woff2_decompress "$work/$target.woff2" >/dev/null
    mv "$work/$target.ttf" "fonts/$target.ttf"
    cp "$dir/LICENSE" "fonts/$target-OFL.txt"
}

mkdir -p fonts
convert_font acme acme-latin-400-normal Acme-Regular
convert_font abeezee abeezee-latin-400-normal ABeeZee-Regular
ls -l fonts
