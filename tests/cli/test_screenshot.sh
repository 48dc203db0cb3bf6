#!/usr/bin/env bash
# daz-uvezer --screenshot FILE writes the first frame of the main window as a PNG and exits.
set -euo pipefail
bin="$DAZ_BIN_DIR/daz-uvezer"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Width and height from the PNG header (big-endian, bytes 16 to 23).
png_size() {
    local bytes
    bytes=$(od -An -tu1 -j16 -N8 "$1" | tr -s ' ' | sed 's/^ //')
    set -- $bytes
    echo "$(( ($1 << 24) | ($2 << 16) | ($3 << 8) | $4 )) $(( ($5 << 24) | ($6 << 16) | ($7 << 8) | $8 ))"
}

shot="$work/shot.png"
# Unknown arguments are ignored.
(cd "$work" && "$bin" --unknown-option --screenshot "$shot" extra) || fail "exit code $?"
[ -s "$shot" ] || fail "no screenshot written"
[ "$(od -An -tx1 -N8 "$shot" | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail "not a PNG file"
read -r width height <<<"$(png_size "$shot")"
[ "$width" -ge 1000 ] && [ "$height" -ge 800 ] || fail "screenshot is ${width}x${height}"

# A file that cannot be written fails, and leaves nothing behind.
if (cd "$work" && "$bin" --screenshot "$work/missing/shot.png" 2>"$work/err"); then
    fail "an unwritable screenshot reported success"
fi
grep -q "cannot write" "$work/err" || fail "no error message: $(cat "$work/err")"
echo "screenshot ${width}x${height}: ok"
