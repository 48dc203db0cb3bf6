#!/usr/bin/env bash
# daz-uvezer --screenshot FILE writes the first frame of the main window as a PNG and exits.
source "$(dirname "$0")/lib.sh"
program="$bin/daz-uvezer"

# Width and height from the PNG header (big-endian, bytes 16 to 23).
png_size() {
    local bytes
    bytes=$(od -An -tu1 -j16 -N8 "$1" | tr -s ' ' | sed 's/^ //')
    set -- $bytes
    echo "$(( ($1 << 24) | ($2 << 16) | ($3 << 8) | $4 )) $(( ($5 << 24) | ($6 << 16) | ($7 << 8) | $8 ))"
}

shot="$work/shot.png"
# Unknown arguments are ignored.
(cd "$work" && "$program" --unknown-option --screenshot "$shot" extra) || fail_now "exit code $?"
[ -s "$shot" ] || fail_now "no screenshot written"
[ "$(od -An -tx1 -N8 "$shot" | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail_now "not a PNG file"
read -r width height <<<"$(png_size "$shot")"
[ "$width" -ge 1000 ] && [ "$height" -ge 800 ] || fail_now "screenshot is ${width}x${height}"

# A file that cannot be written fails, and leaves nothing behind.
if (cd "$work" && "$program" --screenshot "$work/missing/shot.png" 2>"$work/err"); then
    fail_now "an unwritable screenshot reported success"
fi
grep -q "cannot write" "$work/err" || fail_now "no error message: $(cat "$work/err")"
echo "screenshot ${width}x${height}: ok"
