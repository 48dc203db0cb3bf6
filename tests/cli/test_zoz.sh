#!/usr/bin/env bash
# zoz encrypt / zoz decrypt: configuration files from the command line.
source "$(dirname "$0")/lib.sh"
items="${DAZ_TEST_DATA:?}/files/items.json"
private_home

# Round trip: the same list comes back, "idc" and non-ASCII included; the file hides it.
run zoz encrypt "$items" "$work/a.zoz"
[ "$code" = 0 ] || fail "encrypt exited $code: $err"
[ "$out" = "$work/a.zoz" ] || fail "encrypt printed '$out'"
run zoz decrypt "$work/a.zoz"
[ "$code" = 0 ] && [ "$out" = "$(cat "$items")" ] || fail "decrypt gave $code '$out'"
grep -q -e Lampe -e data "$work/a.zoz" && fail "the configuration file shows item text"
[ "$(wc -l < "$work/a.zoz")" = 0 ] || fail "the configuration file has a line break"
run zoz encrypt "$items" "$work/b.zoz"
cmp -s "$work/a.zoz" "$work/b.zoz" || fail "encrypting twice gave different files"

# A changed last byte, text that is not Base64, a list that is not items: refused.
text="$(cat "$work/a.zoz")"
last="${text: -1}"
if [ "$last" = A ]; then swap=B; else swap=A; fi
printf '%s' "${text%?}$swap" > "$work/changed.zoz"
echo 'not base64!' > "$work/garbage.zoz"
echo '{"data":"0201050d00c800"}' > "$work/object.json"
for bad in "$work/changed.zoz" "$work/garbage.zoz" "$work/missing.zoz"; do
    run zoz decrypt "$bad"
    [ "$code" = 1 ] && [ -z "$out" ] && [ -n "$err" ] || fail "decrypt $bad: $code '$out' '$err'"
done
run zoz encrypt "$work/object.json" "$work/c.zoz"
[ "$code" = 1 ] && [ ! -e "$work/c.zoz" ] || fail "encrypt of an object: $code"

# An output that cannot be written.
run zoz encrypt "$items" "$work/no/such/folder/x.zoz"
[ "$code" = 1 ] || fail "encrypt into a missing folder exited $code"

for args in "" "encrypt $items" "decrypt" "shuffle x"; do
    # shellcheck disable=SC2086
    run zoz $args
    [ "$code" = 2 ] || fail "zoz $args exited $code, expected 2"
done

finish "all zoz checks passed"
