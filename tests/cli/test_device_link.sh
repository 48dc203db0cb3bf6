#!/usr/bin/env bash
# The device commands against the simulated device on a pseudo-terminal: simulate,
# identify, flash (with a stand-in flasher) and ports.
source "$(dirname "$0")/lib.sh"

start_device dev --chip ESP32C3 --id 4242 --mac AA:BB:CC:DD:EE:FF --chunk 16 --record "$work/record.txt"
[ "$(head -n1 "$work/dev.out")" = "$(readlink "$work/dev.tty")" ] || fail_now "first line is not the terminal's path"

key=$(printf '%s' "4242-AA:BB:CC:DD:EE:FF" | od -An -tx1 | tr -d ' \n')
expected="{\"ct\":\"ESP32C3\",\"deviceid\":\"4242\",\"macaddress\":\"AA:BB:CC:DD:EE:FF\",\"devicekey\":\"$key\"}"
out=$("$cli" identify --port "$work/dev.tty")
[ "$out" = "$expected" ] || fail_now "identify printed $out"
grep -qx '{"type":"getkey"}' "$work/record.txt" || fail_now "the simulator did not record the key request"

# Slow adapters deliver a long key reply a few bytes at a time, after the boot ROM's lines;
# two replies may come in one block. identify takes the reply every way and says nothing else.
longkey=$(printf '%s' "19378401-24:0A:C4:1D:7E:50" | od -An -tx1 | tr -d ' \n')
longexpected="{\"ct\":\"ESP8266\",\"deviceid\":\"19378401\",\"macaddress\":\"24:0A:C4:1D:7E:50\",\"devicekey\":\"$longkey\"}"
n=0
for way in "--chunk 1 --boot-chatter" "--chunk 3 --boot-chatter" "--chunk 5 --boot-chatter" \
           "--chunk 7 --boot-chatter" "--twice" "--chunk 5 --boot-chatter --twice"; do
  n=$((n + 1))
  # shellcheck disable=SC2086
  start_device "slow$n" --chip ESP8266 --id 19378401 $way
  out=$("$cli" identify --port "$work/slow$n.tty" --timeout 20 2>"$work/slow$n.identify.err") \
    || fail_now "identify with $way: $(cat "$work/slow$n.identify.err")"
  [ "$out" = "$longexpected" ] || fail_now "identify with $way printed $out"
  [ ! -s "$work/slow$n.identify.err" ] || fail_now "identify with $way wrote to stderr: $(cat "$work/slow$n.identify.err")"
done

# A device that never answers, a port that does not exist, bad arguments.
start_device quiet --silent
set +e
err=$("$cli" identify --port "$work/quiet.tty" --timeout 0.5 2>&1 >/dev/null); rc=$?
[ $rc -eq 1 ] && [[ "$err" == *"no answer"* ]] || fail_now "silent device: rc=$rc err=$err"
err=$("$cli" identify --port "$work/no-such-port" 2>&1 >/dev/null); rc=$?
[ $rc -eq 1 ] && [[ "$err" == *"no such port"* ]] && [[ "$err" != *"No error"* ]] || fail_now "missing port: rc=$rc err=$err"
# A port another program holds exclusively: the system answers EBUSY, which is "in use by
# another program", never the permission advice. Root may open such a port anyway, so as
# root identify runs without CAP_SYS_ADMIN, as a plain user would.
start_device held --silent
python3 -c '
import fcntl, os, sys, termios, time
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)
fcntl.ioctl(fd, termios.TIOCEXCL)
print("held", flush=True)
time.sleep(60)' "$(readlink "$work/held.tty")" >"$work/holder.out" &
pids+=($!)
wait_for -s "$work/holder.out" || fail_now "the holder did not take the port"
as_user=()
[ "$(id -u)" -ne 0 ] || as_user=(setpriv --bounding-set -sys_admin)
err=$("${as_user[@]}" "$cli" identify --port "$work/held.tty" --timeout 0.5 2>&1 >/dev/null); rc=$?
[ $rc -eq 1 ] && [[ "$err" == *"in use by another program"* ]] && [[ "$err" != *"permission"* ]] \
  && [[ "$err" != *"dialout"* ]] || fail_now "held port: rc=$rc err=$err"
# --verbose: the diagnostic log, each message sent among it, goes to stderr.
err=$("$cli" identify --port "$work/dev.tty" --verbose 2>&1 >/dev/null); rc=$?
[ $rc -eq 0 ] && [[ "$err" == *'{"type":"getkey"}'* ]] || fail_now "verbose identify: rc=$rc err=$err"
"$cli" identify 2>/dev/null; rc=$?
[ $rc -eq 2 ] || fail_now "identify without --port: rc=$rc"
"$cli" identify --port "$work/dev.tty" --timeout soon 2>/dev/null; rc=$?
[ $rc -eq 2 ] || fail_now "bad timeout: rc=$rc"
"$cli" simulate --chunk many 2>/dev/null; rc=$?
[ $rc -eq 2 ] || fail_now "bad chunk: rc=$rc"
"$cli" ports >/dev/null; rc=$?
[ $rc -eq 0 ] || fail_now "ports: rc=$rc"
set -e

# flash: the stand-in flasher in the working directory; the restart wait is shortened
# through the installation setting.
mkdir -p "$work/flash" "$work/config/DAZ"
printf '[settings]\nflasherResetWaitMs=100\n' >"$work/config/DAZ/DAZ Uvezer.conf"
cat >"$work/flash/ved.oza" <<'SCRIPT'
#!/bin/sh
printf '%s\n' "$@" > "$(dirname "$0")/args.txt"
printf 'Writing at 0x00010000... (50 %%)\rWriting at 0x00020000... (100 %%)\r\n'
printf 'Hard resetting via RTS pin...\n'
SCRIPT
chmod +x "$work/flash/ved.oza"
out=$(cd "$work/flash" && XDG_CONFIG_HOME="$work/config" "$cli" flash --port "$work/dev.tty" --baud 921600 --erase)
[ "$(printf '%s\n' -port "$work/dev.tty" -baudrate 921600 -erase true)" = "$(cat "$work/flash/args.txt")" ] \
  || fail_now "flasher arguments: $(cat "$work/flash/args.txt")"
want=$(printf '%s\n' "Writing at 0x00010000... (50 %)" "Writing at 0x00020000... (100 %)" \
  "Hard resetting via RTS pin..." "Ready For Config" "$expected")
[ "$out" = "$want" ] || fail_now "flash printed: $out"

# A flasher that stops without restarting the device, and no flasher at all.
printf '#!/bin/sh\necho "A fatal error occurred"\nexit 2\n' >"$work/flash/ved.oza"
set +e
(cd "$work/flash" && XDG_CONFIG_HOME="$work/config" "$cli" flash --port "$work/dev.tty" >/dev/null 2>&1); rc=$?
[ $rc -eq 1 ] || fail_now "failed flasher: rc=$rc"
rm "$work/flash/ved.oza"
(cd "$work/flash" && XDG_CONFIG_HOME="$work/config" "$cli" flash --port "$work/dev.tty" >/dev/null 2>&1); rc=$?
[ $rc -eq 1 ] || fail_now "missing flasher: rc=$rc"
set -e

# SIGTERM ends the simulator cleanly and removes its link.
kill -TERM "${pids[0]}"
wait "${pids[0]}" || fail_now "simulator exit status $?"
[ ! -e "$work/dev.tty" ] || fail_now "the link was left behind"
echo "ok"
