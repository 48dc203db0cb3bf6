#!/usr/bin/env bash
# Texts from outside on the terminal: a refused keys file never shows its token or password,
# and device ids and MACs holding terminal controls are printed with the controls escaped, as
# text and as JSON.
source "$(dirname "$0")/lib.sh"
items="${DAZ_TEST_DATA:?}/upload/items.json"
private_home

# A control character inside the token, then inside the password: refused before any port is
# opened, with where and what kind of fault, never the secret.
printf '{"token":"SECRET-TOKEN-123\001","password":"SECRET-PASS-9","server":""}' > "$work/token.keys"
printf '{"token":"SECRET-TOKEN-123","password":"SECRET-PASS-9\033[2J","server":""}' > "$work/password.keys"
printf '{"token":"SECRET-TOKEN-123\\u0007","password":"SECRET-PASS-9","server":""}' > "$work/escaped.keys"
for name in token password escaped; do
    set +e
    "$cli" upload --port "$work/no-such-port" "$items" --keys "$work/$name.keys" > "$work/$name.out" 2> "$work/$name.err"
    code=$?
    set -e
    err="$(cat "$work/$name.err")"
    [ "$code" = 1 ] && [[ "$err" == *"cannot be used as a keys file"* ]] || fail "$name keys: $code '$err'"
    grep -q SECRET "$work/$name.err" "$work/$name.out" && fail "$name keys: the secret is shown: '$err'"
done
grep -q 'line 1, column [0-9]*: .*control character U+0001' "$work/token.err" || fail "token keys: '$(cat "$work/token.err")'"
grep -q 'control character U+001B' "$work/password.err" || fail "password keys: '$(cat "$work/password.err")'"
grep -q '"token" holds .* (U+0007)' "$work/escaped.err" || fail "escaped keys: '$(cat "$work/escaped.err")'"

# Two devices whose id and MAC carry terminal controls: the lines and the table show them
# escaped; no raw ESC, BEL or line break of theirs reaches the terminal.
start_device red --id $'\e[31mRED\e[0m' --mac $'AA\aBB'
start_device title --id $'\e]0;owned\a' --mac $'fake\nline'
mkdir -p "$work/line"
set +e
(cd "$work/line" && "$cli" upload --port "$work/red.tty" --port "$work/title.tty" "$items" --offline \
    > "$work/line.out" 2> "$work/line.err")
code=$?
set -e
[ "$code" = 0 ] || fail "line: exited $code: $(cat "$work/line.err")"
out="$(cat "$work/line.out")"
grep -q $'[\e\a]' "$work/line.out" "$work/line.err" && fail "line: a raw control character was printed: '$out'"
grep -Fq '\x1b[31mRED\x1b[0m' "$work/line.out" && grep -Fq 'AA\x07BB' "$work/line.out" \
    || fail "line: the red device's row is not escaped: '$out'"
grep -Fq '\x1b]0;owned\x07' "$work/line.out" && grep -Fq 'fake\x0aline' "$work/line.out" \
    || fail "line: the title device's row is not escaped: '$out'"
# The table keeps one line per device: the header, two rows, and the two result lines.
[ "$(grep -c . "$work/line.out")" = 5 ] || fail "line: printed '$out'"

# The same in JSON: a C1 control and direction overrides come out as JSON escapes, and the
# line still reads back as the device's own texts.
rlo="$(printf '\342\200\256')" nel="$(printf '\302\205')" lri="$(printf '\342\201\246')"
start_device rlo --id "abc${rlo}fdp.exe" --mac "AA${nel}BB${lri}"
mkdir -p "$work/json"
set +e
(cd "$work/json" && "$cli" upload --port "$work/rlo.tty" "$items" --offline --json > "$work/json.out" 2> "$work/json.err")
code=$?
set -e
out="$(cat "$work/json.out")"
[ "$code" = 0 ] || fail "json: exited $code: $(cat "$work/json.err")"
grep -Fq -e "$rlo" -e "$nel" -e "$lri" "$work/json.out" && fail "json: a raw control was printed: '$out'"
grep -Fq '"deviceid":"abc\u202efdp.exe"' "$work/json.out" && grep -Fq '"macaddress":"AA\u0085BB\u2066"' "$work/json.out" \
    || fail "json: the device's texts are not escaped: '$out'"
tail -n 1 "$work/json.out" | python3 -c 'import json,sys; line=json.loads(sys.stdin.read()); assert line["deviceid"] == "abc\u202efdp.exe", line' \
    || fail "json: does not read back as the device's id: '$out'"

finish "all outside text checks passed"
