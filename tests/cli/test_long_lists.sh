#!/usr/bin/env bash
# An ITEMS list far longer than anyone edits: every command that reads one refuses it at
# once with the reason, writes nothing and touches no port; a list at the limit is read.
source "$(dirname "$0")/lib.sh"
private_home

# list COUNT FILE: COUNT relays, all on GPIO 5.
list() {
    local i
    {
        printf '['
        for ((i = 1; i <= $1; i++)); do
            ((i > 1)) && printf ','
            printf '{"data":"0201050d00c800","name":"R%d"}' "$i"
        done
        printf ']'
    } > "$2"
}

list 6000 "$work/long.json"
list 1000 "$work/limit.json"
reason='the list holds 6000 items, more than the 1000 a list may hold'

# command EXIT ARGS...: refused with the reason on stderr and nothing on stdout.
refused() {
    local want="$1"
    shift
    run "$@"
    [ "$code" = "$want" ] || fail "$* exited $code, expected $want ($err)"
    [ -z "$out" ] || fail "$* printed '${out:0:200}'"
    [[ "$err" == *"$reason"* ]] || fail "$* said '$err'"
}

refused 1 check "$work/long.json"
refused 2 lint "$work/long.json" --chip ESP32
refused 1 device-config "$work/long.json"
refused 1 widget "$work/long.json" --items-out "$work/items-out.json" --out "$work/widget-out.json"
refused 1 zoz encrypt "$work/long.json" "$work/long.zoz"
# The list is read before any port is opened: a port that is not there is never reached.
refused 1 upload --port "$work/no-such-port" "$work/long.json" --offline
for written in items-out.json widget-out.json long.zoz; do
    [ ! -e "$work/$written" ] || fail "$written was written for a refused list"
done

# At the limit the list is read: the findings of its output and input pins name all 1000 items.
run lint "$work/limit.json"
[ "$code" = 1 ] || fail "lint of 1000 items exited $code ($err)"
[[ "$out" == '[{"pin":5,"items":[1,2,3,'*'and output of item 1000 (R1000)"},{"pin":13,'*'and input of item 1000 (R1000)"}]' ]] \
    || fail "lint of 1000 items printed '${out:0:200}...${out: -200}'"
run zoz encrypt "$work/limit.json" "$work/limit.zoz"
[ "$code" = 0 ] || fail "zoz encrypt of 1000 items exited $code ($err)"

finish "all long list checks passed"
