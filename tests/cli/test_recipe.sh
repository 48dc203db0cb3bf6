#!/usr/bin/env bash
# recipe save and show, and provision running a recipe with an operator: the fingerprint and
# the operator in the summary and in --json, and a recipe refused once its flasher changed.
source "$(dirname "$0")/lib.sh"
items="${DAZ_TEST_DATA:?}/upload/items.json"
standin="$DAZ_TEST_DATA/../tools/standin-flasher.sh"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config"
mkdir -p "$HOME" "$work/config/DAZ" "$work/line"
printf '[settings]\nflasherResetWaitMs=200\n' > "$work/config/DAZ/DAZ Uvezer.conf"
cp "$standin" "$work/line/ved.oza"

# in_line ARGS...: the command line program in the line's folder; $out, $err, $code.
in_line() {
    set +e
    out="$(cd "$work/line" && "$cli" "$@" 2>"$work/stderr")"
    code=$?
    set -e
    err="$(cat "$work/stderr")"
}

# The saved file is the canonical text and a newline; its fingerprint is the first 12 hex
# digits of that text's SHA-256, as sha256sum computes it.
flasher_sha="$(sha256sum < "$work/line/ved.oza" | cut -c1-64)"
in_line recipe save --out line.recipe "$items" --name Kitchen --company 'RIR Ivara' --icon 7 --offline \
    --flash --erase --baud 921600
[ "$code" = 0 ] || fail_now "save: exited $code: $err"
expected="{\"items\":$(cat "$items"),\"name\":\"Kitchen\",\"company\":\"RIR Ivara\",\"icon\":\"7\",\"online\":false,\"flash\":true,\"flasherSha256\":\"$flasher_sha\",\"baudRate\":\"921600\",\"erase\":true}"
[ "$(cat "$work/line/line.recipe")" = "$expected" ] || fail "save wrote '$(cat "$work/line/line.recipe")', not '$expected'"
fingerprint="$(head -c -1 "$work/line/line.recipe" | sha256sum | cut -c1-12)"
[ "$out" = "recipe $fingerprint saved in line.recipe" ] || fail "save said '$out'"

in_line recipe show line.recipe
[ "$code" = 0 ] || fail "show: exited $code: $err"
for line in "fingerprint: $fingerprint" "name: Kitchen" "company: RIR Ivara" "icon: 7" "online: no" "flash: yes" \
    "flasher SHA-256: $flasher_sha" "baud rate: 921600" "erase: yes"; do
    grep -qxF "$line" <<<"$out" || fail "show: no '$line' in '$out'"
done
grep -q '^items: 2 \[{' <<<"$out" || fail "show: items line in '$out'"

# A device text with an escape sequence is shown escaped.
in_line recipe save --out esc.recipe "$items" --name $'A\e[31mB'
in_line recipe show esc.recipe
grep -qxF 'name: A\x1b[31mB' <<<"$out" || fail "show: the name not escaped: '$(cat -v <<<"$out")'"

# provision with the recipe: the board gets the recipe's flash settings and items; the
# summary and the last JSON object carry the fingerprint and the operator.
wired_device b1 --id 901 --mac AA:BB:CC:00:09:01
in_line provision --port "$work/b1.tty" --recipe line.recipe --operator Ana
[ "$code" = 0 ] || fail "provision: exited $code: $err"
[ "$(cat "$work/line/args/b1.tty" 2>/dev/null)" = "$(printf '%s\n' -port "$work/b1.tty" -baudrate 921600 -erase true)" ] \
    || fail "provision: flasher got '$(cat "$work/line/args/b1.tty" 2>/dev/null)'"
grep -q debug "$work/b1.wire" || fail "provision: no upload on the wire"
grep -qx "recipe: $fingerprint" <<<"$out" && grep -qx "operator: Ana" <<<"$out" \
    || fail "provision: summary '$out'"
in_line provision --port "$work/b1.tty" --recipe line.recipe --operator 'Ana M' --json
[ "$code" = 0 ] || fail "provision --json: exited $code: $err"
last="$(grep '"stage":"done"' <<<"$out")"
grep -q "\"recipe\":\"$fingerprint\",\"operator\":\"Ana M\"}\$" <<<"$last" || fail "provision --json: '$out'"
# Without them, the recipe is the one the options amount to (recipe save's of the same
# options) and the operator an empty text; the summary has no operator line.
in_line recipe save --out plain.recipe "$items" --offline
plain="$(head -c -1 "$work/line/plain.recipe" | sha256sum | cut -c1-12)"
in_line provision --port "$work/b1.tty" "$items" --offline --json
grep '"stage":"done"' <<<"$out" | grep -q "\"recipe\":\"$plain\",\"operator\":\"\"}\$" || fail "no recipe --json: '$out'"
in_line provision --port "$work/b1.tty" "$items" --offline
grep -qx "recipe: $plain" <<<"$out" && ! grep -q '^operator:' <<<"$out" || fail "no recipe: summary '$out'"

# A changed flasher locks the recipe: nothing is flashed.
rm -rf "$work/line/args"
echo "# changed" >> "$work/line/ved.oza"
in_line provision --port "$work/b1.tty" --recipe line.recipe
[ "$code" = 1 ] || fail "changed flasher: exited $code"
now_sha="$(sha256sum < "$work/line/ved.oza" | cut -c1-64)"
[ "$err" = "provision: line.recipe: the flasher file has changed since the recipe was saved (SHA-256 $now_sha, the recipe's $flasher_sha); the recipe is locked: save a new one with recipe save" ] \
    || fail "changed flasher: said '$err'"
[ ! -e "$work/line/args" ] || fail "changed flasher: the flasher ran"

# Refusals: usage errors (2) and files that are not recipes (1).
printf '{"items":[]}' > "$work/line/bad.recipe"
while IFS='|' read -r want expect args; do
    read -ra argv <<<"$args"
    in_line "${argv[@]}"
    [ "$code" = "$want" ] && grep -qF -- "$expect" <<<"$err" || fail "'$args': exited $code, said '$err'"
done <<EOF2
2|--recipe gives the work: --name cannot go with it|provision --port $work/b1.tty --recipe line.recipe --name X
2|--recipe gives the work: --offline cannot go with it|provision --port $work/b1.tty --recipe line.recipe --offline
2|give --port, and no ITEMS file with --recipe|provision --port $work/b1.tty --recipe line.recipe $items
2|give --out FILE and one ITEMS file|recipe save $items
2|--erase and --baud go with --flash|recipe save --out x.recipe $items --erase
2|give save or show|recipe
1|bad.recipe: member "name" is missing|recipe show bad.recipe
1|bad.recipe: member "name" is missing|provision --port $work/b1.tty --recipe bad.recipe
EOF2
in_line provision --port "$work/b1.tty" "$items" --offline --operator ''
[ "$code" = 2 ] && grep -qF -- "--operator needs a name" <<<"$err" || fail "empty operator: $code '$err'"
in_line provision --port "$work/b1.tty" "$items" --offline --operator $'An\na'
[ "$code" = 2 ] && grep -qF -- "--operator's name holds a control character" <<<"$err" || fail "control operator: $code '$err'"

finish "all recipe checks passed"
