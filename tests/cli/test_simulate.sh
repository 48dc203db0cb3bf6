#!/usr/bin/env bash
# daz-uvezer --simulate N: N simulated boards on pseudo-terminals, a line each on standard
# output, that answer as themselves over the real serial path (here to the command-line tool's
# identify); a wrong count is refused before anything starts, and without the option there
# are none.
source "$(dirname "$0")/lib.sh"
private_home
program="$bin/daz-uvezer"
wanted="the number of boards, 1 to 32"

# A wrong count: status 2 and the reason, before the toolkit starts (no display is needed).
check_refused() {
    local expected="$1"
    shift
    set +e
    out=$(cd "$work" && env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY "$program" "$@" 2>"$work/err")
    code=$?
    set -e
    [ "$code" -eq 2 ] || fail "$*: exit status $code"
    [ "$(cat "$work/err")" = "$expected" ] || fail "$*: said $(cat "$work/err")"
    [ -z "$out" ] || fail "$*: printed $out"
}
check_refused "--simulate takes $wanted, not \"0\"" --simulate 0
check_refused "--simulate takes $wanted, not \"-1\"" --simulate -1
check_refused "--simulate takes $wanted, not \"three\"" --simulate three
check_refused "--simulate takes $wanted, not \"33\"" --simulate=33
check_refused "--simulate needs $wanted, as in \"--simulate 3\"" --verbose --simulate
check_refused "--simulate is given twice" --simulate 2 --simulate 3
check_refused "--demo stages a simulated device of its own: leave out --simulate" --demo list --simulate 2

# Without the option no board is started; with it, one line per board, then the window.
(cd "$work" && "$program" --screenshot "$work/plain.png" >"$work/plain.out") || fail_now "plain start: status $?"
[ ! -s "$work/plain.out" ] || fail "without --simulate the program printed $(cat "$work/plain.out")"
(cd "$work" && "$program" --simulate 2 --screenshot "$work/two.png" >"$work/two.out") || fail_now "--simulate 2: status $?"
[ "$(wc -l <"$work/two.out")" -eq 2 ] || fail "--simulate 2 printed $(cat "$work/two.out")"

# Three boards while the window runs: each answers Connect's key request with its own id and
# MAC, as its line says.
(cd "$work" && exec "$program" --simulate 3 >"$work/boards.out" 2>"$work/boards.err") &
window=$!
pids+=("$window")
for _ in $(seq 100); do
    [ "$(wc -l <"$work/boards.out")" -ge 3 ] && break
    sleep 0.1
done
[ "$(wc -l <"$work/boards.out")" -eq 3 ] || fail_now "no board lines: $(cat "$work/boards.out" "$work/boards.err")"
terminals=$(for fd in "/proc/$window/fd/"*; do readlink "$fd"; done 2>/dev/null | grep -c 'ptmx$' || true)
[ "$terminals" -eq 3 ] || fail "the window holds $terminals pseudo-terminals, not 3"
while IFS= read -r line; do
    port="${line%%: *}"
    [[ "$line" =~ ^/dev/pts/[0-9]+:\ Simulated\ board\ \(id\ ([0-9]+),\ MAC\ ([0-9A-F:]+)\)$ ]] \
        || fail_now "board line: $line"
    id="${BASH_REMATCH[1]}" mac="${BASH_REMATCH[2]}"
    # The window may still be loading: the requests wait in the terminal until it reads them.
    out=$("$cli" identify --port "$port" --timeout 60 2>"$work/identify.err") || fail_now "identify $port: $(cat "$work/identify.err")"
    [[ "$out" == *"\"deviceid\":\"$id\",\"macaddress\":\"$mac\""* ]] || fail "identify $port printed $out"
    echo "$id $mac" >>"$work/identities"
done <"$work/boards.out"
[ "$(cut -d' ' -f1 "$work/identities" | sort -u | wc -l)" -eq 3 ] || fail "ids repeat: $(cat "$work/identities")"
[ "$(cut -d' ' -f2 "$work/identities" | sort -u | wc -l)" -eq 3 ] || fail "MACs repeat: $(cat "$work/identities")"

# Told to stop, the window ends as when it is closed.
kill -TERM "$window"
set +e
wait "$window"
code=$?
set -e
[ "$code" -eq 0 ] || fail "the window ended with status $code: $(cat "$work/boards.err")"

finish "--simulate: refused counts, board lines, identities over the terminals"
