#!/usr/bin/env bash
# A flasher that never ends, holding its port with a process of its own: SIGTERM to provision
# or flash ends the flasher and what it started, frees the port and still says what became
# of the board (provision's table); the exit status is 1. Left alone, it is ended once it has
# been silent for settings/flasherSilenceSeconds.
source "$(dirname "$0")/lib.sh"
items="${DAZ_TEST_DATA:?}/upload/items.json"
private_home

mkdir -p "$work/station"
cat > "$work/station/ved.oza" <<'SCRIPT'
#!/bin/sh
exec 3<>"$2"
echo $$ > flasher.pid
sleep 600 & echo $! > child.pid
printf 'Writing at 0x00010000... (10 %%)\r'
wait
SCRIPT
chmod +x "$work/station/ved.oza"

# runs PID: the process exists and is no zombie.
runs() {
    [ -r "/proc/$1/stat" ] && [ "$(sed 's/.*) //' "/proc/$1/stat" | cut -c1)" != Z ]
}
# gone PID: waits up to 10 s for the process to end.
gone() {
    local _
    for _ in $(seq 100); do
        runs "$1" || return 0
        sleep 0.1
    done
    return 1
}
# holders PORT: the processes that have PORT open.
# (processes that end while find looks make it fail: what it found stands)
holders() {
    { find /proc/[0-9]*/fd -maxdepth 1 -lname "$(readlink -f "$1")" 2>/dev/null || true; } | cut -d/ -f3 | sort -u
}

# stop_run NAME ARGS...: runs the command in the station in the background until the
# flasher's child holds the port, then sends SIGTERM; $code, $work/NAME.out, $work/NAME.err.
stop_run() {
    local name="$1"
    shift
    rm -f "$work/station/flasher.pid" "$work/station/child.pid"
    (cd "$work/station" && exec "$cli" "$@" > "$work/$name.out" 2> "$work/$name.err") &
    local pid=$!
    wait_for -s "$work/station/child.pid" || fail_now "$name: the flasher did not start: $(cat "$work/$name.err")"
    flasher="$(cat "$work/station/flasher.pid")"
    child="$(cat "$work/station/child.pid")"
    holders "$work/b1.tty" | grep -x "$child" > /dev/null || fail_now "$name: the flasher's child does not hold the port"
    kill -TERM "$pid"
    set +e
    wait "$pid"
    code=$?
    set -e
}

# check_freed NAME PORT SIMULATOR: the flasher and its child are gone and no process but
# the board's simulator has the port open.
check_freed() {
    runs "$flasher" && fail "$1: the flasher $flasher still runs"
    gone "$child" || fail "$1: the flasher's child $child still runs"
    local others
    others="$(holders "$2" | grep -vx "$3" || true)"
    [ -z "$others" ] || fail "$1: the port is still held by $others"
}

wired_device b1 --id 901
simulator=$last_pid
stop_run provision provision --port "$work/b1.tty" "$items" --offline --flash
[ "$code" = 1 ] || fail "provision: exited $code: $(cat "$work/provision.err")"
grep -qx "provision: interrupted: ending every pass and its flasher" "$work/provision.err" \
    || fail "provision: stderr '$(cat "$work/provision.err")'"
grep -qx "$work/b1.tty: stopped while flashing: The firmware flasher was ended before it had finished: flash the board again before it is used." \
    "$work/provision.out" || fail "provision: no stopped line in '$(cat "$work/provision.out")'"
grep -Eq "^$work/b1.tty +flashing +stopped: The firmware flasher was ended" "$work/provision.out" \
    || fail "provision: no table row in '$(cat "$work/provision.out")'"
check_freed provision "$work/b1.tty" "$simulator"
grep -q debug "$work/b1.wire" && fail "provision: the board was sent the upload"
grep -q ",$work/b1.tty,,,flashing,stopped,The firmware flasher was ended before" "$work/station/station-log.csv" \
    || fail "provision: log '$(cat "$work/station/station-log.csv")'"

stop_run flash flash --port "$work/b1.tty"
[ "$code" = 1 ] || fail "flash: exited $code: $(cat "$work/flash.err")"
grep -qx "flash: stopped: The firmware flasher was ended before it had finished: flash the board again before it is used." \
    "$work/flash.err" || fail "flash: stderr '$(cat "$work/flash.err")'"
check_freed flash "$work/b1.tty" "$simulator"

# Silent for the bound (1 s here): ended, the run fails saying why.
mkdir -p "$XDG_CONFIG_HOME/DAZ"
printf '[settings]\nflasherSilenceSeconds=1\n' > "$XDG_CONFIG_HOME/DAZ/DAZ Uvezer.conf"
rm -f "$work/station/flasher.pid" "$work/station/child.pid"
set +e
(cd "$work/station" && "$cli" flash --port "$work/b1.tty" > "$work/silent.out" 2> "$work/silent.err")
code=$?
set -e
[ "$code" = 1 ] || fail "silent: exited $code"
grep -q "^flash: The firmware flasher wrote nothing for 1 s and was ended (settings/flasherSilenceSeconds)\." \
    "$work/silent.err" || fail "silent: stderr '$(cat "$work/silent.err")'"
flasher="$(cat "$work/station/flasher.pid")"
child="$(cat "$work/station/child.pid")"
check_freed silent "$work/b1.tty" "$simulator"

finish "a stopped or silent flasher of provision or flash leaves nothing behind"
