#!/usr/bin/env bash
# Regenerates the application icon under packaging/icons/hicolor/: the Material Design Icons
# image "home-automation" (npm @mdi/svg, Apache-2.0, the program's default device icon) in
# white on a rounded square of the program's orange, as SVG and as PNG in the usual sizes.
# Needs npm and rsvg-convert (librsvg2-bin). Usage: scripts/make-app-icon.sh
set -euo pipefail
cd "$(dirname "$0")/.."

MDI_VERSION=7.4.47
ORANGE='#E05708'
SIZES='48 64 128 256'
target=packaging/icons/hicolor

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
npm install --prefix "$work" --no-save --no-audit --no-fund --silent "@mdi/svg@$MDI_VERSION" >/dev/null
glyph="$(sed -n 's|.*<path d="\([^"]*\)".*|\1|p' "$work/node_modules/@mdi/svg/svg/home-automation.svg")"
[ -n "$glyph" ] || { echo "no path in the home-automation image" >&2; exit 1; }

rm -rf "$target"
mkdir -p "$target/scalable/apps"
# The 24-unit glyph drawn at 70 % in the middle of the square.
cat >"$target/scalable/apps/daz-uvezer.svg" <<EOF
<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">
<rect width="24" height="24" rx="4.5" fill="$ORANGE"/>
<path transform="translate(3.6 3.6) scale(0.7)" fill="#FFFFFF" d="$glyph"/>
</svg>
EOF
for size in $SIZES; do
    mkdir -p "$target/${size}x${size}/apps"
    rsvg-convert -w "$size" -h "$size" -o "$target/${size}x${size}/apps/daz-uvezer.png" \
        "$target/scalable/apps/daz-uvezer.svg"
done
echo "wrote the application icon in $(wc -w <<<"$SIZES") sizes and as SVG under $target"
