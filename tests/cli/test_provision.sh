#!/usr/bin/env bash
# provision and flash on several ports: the flasher stand-in on each port, the device
# simulator on each pseudo-terminal, all at once.
source "$(dirname "$0")/lib.sh"
items="${DAZ_TEST_DATA:?}/upload/items.json"
standin="$DAZ_TEST_DATA/../tools/standin-flasher.sh"
# The restart wait is shortened through the installation setting.
export HOME="$work/home" XDG_CONFIG_HOME="$work/config"
mkdir -p "$HOME" "$work/config/DAZ"
printf '[settings]\nflasherResetWaitMs=200\nstationName=B\n' > "$work/config/DAZ/DAZ Uvezer.conf"

# station NAME: a working directory with the stand-in as its flasher.
station() {
    mkdir -p "$work/$1"
    cp "$standin" "$work/$1/ved.oza"
}

# provision DIR ARGS...: runs provision in DIR; $code, $work/DIR.out, $work/DIR.err.
provision() {
    local dir="$1"
    shift
    set +e
    (cd "$work/$dir" && "$cli" provision "$@" > "$work/$dir.out" 2> "$work/$dir.err")
    code=$?
    set -e
}

hex() { printf '%s' "$1" | od -An -tx1 | tr -d ' \n'; }
today="$(date -u +%F)"
# fingerprint DIR ARGS...: the fingerprint recipe save gives the work of ARGS in DIR.
fingerprint() {
    local dir="$1"
    shift
    (cd "$work/$dir" && "$cli" recipe save --out "$work/$dir.recipe" "$@" | sed -n 's/^recipe \([0-9a-f]\{12\}\) saved in .*/\1/p')
}
upload_line='{"type":"debug","hash":"[0-9a-f]\{64\}","data":\["0201120d00c800","0001050d0b0500"\]}'

# Eight boards at once, flashed, uploaded and recorded; each flasher got its own port.
station eight
ports=()
for n in 1 2 3 4 5 6 7 8; do
    wired_device "b$n" --id "50$n" --mac "AA:BB:CC:00:05:0$n"
    ports+=(--port "$work/b$n.tty")
done
start=$(date +%s%N)
provision eight "${ports[@]}" "$items" --offline --flash --erase --baud 921600
took=$((($(date +%s%N) - start) / 1000000))
[ "$code" = 0 ] || fail "eight: exited $code: $(cat "$work/eight.err")"
for n in 1 2 3 4 5 6 7 8; do
    port="$work/b$n.tty"
    [ "$(cat "$work/eight/args/b$n.tty" 2>/dev/null)" = "$(printf '%s\n' -port "$port" -baudrate 921600 -erase true)" ] \
        || fail "eight: flasher $n got '$(cat "$work/eight/args/b$n.tty" 2>/dev/null)'"
    grep -qx "$upload_line" "$work/b$n.wire" && [ "$(grep -c debug "$work/b$n.wire")" = 1 ] \
        || fail "eight: device $n received '$(cat "$work/b$n.wire")'"
    # Its stages in order, progress of both formats rising to 100.
    stages="$(grep "^$port: " "$work/eight.out" | sed "s|^$port: ||" | sed 's/^flashing [0-9]* %$/flashing/' | uniq | tr '\n' '|')"
    [ "$stages" = "flashing|restarting|identifying|identified 50$n|uploading|done|" ] || fail "eight: board $n stages '$stages'"
    progress="$(sed -n "s|^$port: flashing \([0-9]*\) %\$|\1|p" "$work/eight.out" | tr '\n' ' ')"
    [ "$progress" = "0 12 25 37 50 56 70 84 100 " ] || fail "eight: board $n progress '$progress'"
    grep -Eq "^$port +50$n +AA:BB:CC:00:05:0$n +done +Uploading config Done !\$" "$work/eight.out" \
        || fail "eight: no row for board $n"
    entry="{\"id\":\"50$n\",\"hash\":\"$(sed -n 's/.*"hash":"\([0-9a-f]*\)".*/\1/p' "$work/b$n.wire")\",\"mac\":\"$(hex "50$n-AA:BB:CC:00:05:0$n")\""
    [ "$(grep -o "$entry" "$work/eight/data.json" | wc -l)" = 1 ] || fail "eight: board $n not once in data.json"
done
grep -Eq "^PORT +DEVICE ID +MAC +STAGE +RESULT\$" "$work/eight.out" || fail "eight: no table in '$(cat "$work/eight.out")'"
# Without a recipe file, the recipe the options amount to: recipe save's of the same options.
recipe="$(fingerprint eight "$items" --offline --flash --erase --baud 921600)"
[ -n "$recipe" ] && grep -qx "recipe: $recipe" "$work/eight.out" || fail "eight: recipe '$recipe' not in the summary"
# The station log: the header, then one line per board with the station, the recipe and the
# milliseconds of each stage.
log="$(tr -d '\r' < "$work/eight/station-log.csv")"
[ "$(head -n1 <<<"$log")" = "time,port,deviceid,macaddress,stage,result,reason,station,operator,adapter,recipe,durations" ] || fail "eight: log header '$log'"
[ "$(wc -l <<<"$log")" = 9 ] || fail "eight: the log holds '$log'"
for n in 1 2 3 4 5 6 7 8; do
    grep -Eqx "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}Z,$work/b$n.tty,50$n,AA:BB:CC:00:05:0$n,done,done,,B,,,$recipe,\"\\{\"\"flashing\"\":[0-9]+,\"\"restarting\"\":[0-9]+,\"\"identifying\"\":[0-9]+,\"\"uploading\"\":[0-9]+\\}\"" <<<"$log" \
        || fail "eight: no log line for board $n in '$log'"
done
echo "eight boards flashed and provisioned in $took ms"

# One silent board, one whose flasher fails, one without the reset line, one unplugged
# mid-flash: each fails alone, saying why; the others complete.
station mixed
for n in 1 2; do wired_device "m$n" --id "60$n"; done
wired_device m3 --silent
wired_device m4 --id 604
wired_device m5 --id 605
echo "$last_pid" > "$work/mixed/unplug-m5.tty"
wired_device m6 --id 606
touch "$work/mixed/fail-m4.tty" "$work/mixed/noreset-m6.tty"
mixed=()
for n in 1 2 3 4 5 6; do mixed+=(--port "$work/m$n.tty"); done
provision mixed "${mixed[@]}" "$items" --offline --flash
[ "$code" = 1 ] || fail "mixed: exited $code"
out="$(cat "$work/mixed.out")"
for n in 1 2; do
    grep -qx "$work/m$n.tty: done" <<<"$out" || fail "mixed: board $n not done: $out"
done
grep -qx "$work/m3.tty: failed while identifying: Device Not Connected!" <<<"$out" || fail "mixed: silent board: $out"
grep -qx "$work/m4.tty: failed while flashing: The firmware flasher ended with an error: A fatal error occurred: Failed to write to target RAM (result was 01070000). .*" <<<"$out" \
    || fail "mixed: failed flasher: $out"
grep -q "^$work/m5.tty: failed while restarting: cannot open $work/m5.tty: " <<<"$out" || fail "mixed: unplugged board: $out"
grep -qx "$work/m6.tty: failed while flashing: the flasher ended without restarting the device" <<<"$out" \
    || fail "mixed: no reset line: $out"
for n in 3 4 5 6; do grep -q debug "$work/m$n.wire" && fail "mixed: board $n was sent the upload"; done
grep -q "^$work/m4.tty: restarting" <<<"$out" && fail "mixed: the failed flasher's board went on"
log="$(tr -d '\r' < "$work/mixed/station-log.csv")"
grep -q ",$work/m3.tty,,,identifying,failed,Device Not Connected!,B," <<<"$log" || fail "mixed: silent board's log line: $log"
grep -q ",$work/m4.tty,,,flashing,failed,\"The firmware flasher ended with an error: A fatal error occurred" <<<"$log" \
    || fail "mixed: failed flasher's log line: $log"
# The unplugged board is said as removed, with what it holds.
grep -q ",$work/m5.tty,,,restarting,failed,\"Board removed while restarting: flashed, not configured; " <<<"$log" \
    || fail "mixed: unplugged board's log line: $log"
[ "$(grep -c ',done,done,,B,' <<<"$log")" = 2 ] || fail "mixed: done lines in $log"
registry="$(cat "$work/mixed/data.json")"
[ "$(grep -o '"id"' <<<"$registry" | wc -l)" = 2 ] || fail "mixed: data.json holds $registry"

# No flasher at all: every port fails at once, saying what is missing.
mkdir -p "$work/none"
provision none --port "$work/m1.tty" --port "$work/m2.tty" "$items" --offline --flash
[ "$code" = 1 ] && grep -q "^$work/m1.tty: failed while flashing: No firmware flasher found" "$work/none.out" \
    || fail "no flasher: $code '$(cat "$work/none.out")'"

# The same board on two ports (the same id twice): flagged on its line and its log line;
# data.json holds it once. --json: an object per stage change, the last one upload's.
station twice
wired_device d1 --id 701
wired_device d2 --id 701
wired_device d3 --id 703
provision twice --port "$work/d1.tty" --port "$work/d2.tty" --port "$work/d3.tty" "$items" --offline --json
[ "$code" = 0 ] || fail "twice: exited $code: $(cat "$work/twice.err")"
json="$(cat "$work/twice.out")"
[ "$(grep -c '"duplicateOf"' <<<"$json")" -ge 1 ] || fail "twice: no duplicate flagged: $json"
grep -q "\"duplicateOf\":\"$work/d3.tty\"" <<<"$json" && fail "twice: the third board flagged: $json"
grep -qx "{\"port\":\"$work/d3.tty\",\"stage\":\"identifying\"}" <<<"$json" || fail "twice: no identifying object: $json"
grep -qx "{\"port\":\"$work/d3.tty\",\"stage\":\"uploading\",\"deviceid\":\"703\",\"macaddress\":\"24:0A:C4:1D:7E:50\"}" <<<"$json" \
    || fail "twice: no uploading object: $json"
recipe="$(fingerprint twice "$items" --offline)"
grep -qx "{\"port\":\"$work/d3.tty\",\"stage\":\"done\",\"deviceid\":\"703\",\"macaddress\":\"24:0A:C4:1D:7E:50\",\"devicekey\":\"$(hex 703-24:0A:C4:1D:7E:50)\",\"completed\":true,\"recorded\":true,\"result\":\"Uploading config Done !\",\"earlierPasses\":0,\"recipe\":\"$recipe\",\"operator\":\"\"}" <<<"$json" \
    || fail "twice: no final object: $json"
[ "$(grep -c '"stage":"done"' <<<"$json")" = 3 ] || fail "twice: not three done: $json"
log="$(tr -d '\r' < "$work/twice/station-log.csv")"
[ "$(grep -c 'device id met before in this batch, on ' <<<"$log")" = 1 ] || fail "twice: log '$log'"
[ "$(grep -o '"id":"701"' "$work/twice/data.json" | wc -l)" = 1 ] || fail "twice: data.json $(cat "$work/twice/data.json")"
# A second run appends to the log, without a second header; the board is rework now, said on
# its line and in its log line.
provision twice --port "$work/d3.tty" "$items" --offline
[ "$code" = 0 ] && [ "$(tr -d '\r' < "$work/twice/station-log.csv" | grep -c '^time,')" = 1 ] \
    && [ "$(wc -l < "$work/twice/station-log.csv")" = 5 ] || fail "twice: second run's log: $(cat "$work/twice/station-log.csv")"
rework="rework: pass 2, last done $today on station B"
grep -qx "$work/d3.tty: $rework" "$work/twice.out" || fail "twice: no rework line in '$(cat "$work/twice.out")'"
tail -n1 "$work/twice/station-log.csv" | grep -q ",703,24:0A:C4:1D:7E:50,done,done,\"$rework\",B," \
    || fail "twice: rework's log line: $(tail -n1 "$work/twice/station-log.csv")"
# --json: the count and the words, and the operator.
provision twice --port "$work/d3.tty" "$items" --offline --json --operator Ana
tail -n1 "$work/twice.out" | grep -q "\"earlierPasses\":2,\"rework\":\"rework: pass 3, last done $today on station B\",\"recipe\":\"$recipe\",\"operator\":\"Ana\"}\$" \
    || fail "twice: rework --json: $(cat "$work/twice.out")"
# Another board with id 703 is a conflict: it fails before anything is sent, data.json stays
# as it was, and the pass is logged.
wired_device d4 --id 703 --mac AA:BB:CC:00:07:03
before="$(cat "$work/twice/data.json")"
conflict="conflict: device id 703 is held by the board with MAC 24:0A:C4:1D:7E:50"
provision twice --port "$work/d4.tty" "$items" --offline
[ "$code" = 1 ] && grep -qx "$work/d4.tty: failed while identifying: $conflict" "$work/twice.out" \
    || fail "conflict: $code '$(cat "$work/twice.out")'"
grep -q debug "$work/d4.wire" && fail "conflict: the board was sent the upload"
[ "$(cat "$work/twice/data.json")" = "$before" ] || fail "conflict: data.json changed: $(cat "$work/twice/data.json")"
tail -n1 "$work/twice/station-log.csv" | grep -q ",703,AA:BB:CC:00:07:03,identifying,failed,$conflict,B," \
    || fail "conflict: log line $(tail -n1 "$work/twice/station-log.csv")"
provision twice --port "$work/d4.tty" "$items" --offline --json
tail -n1 "$work/twice.out" | grep -q "\"failedStage\":\"identifying\",\"earlierPasses\":4,\"conflict\":\"$conflict\"," \
    || fail "conflict --json: $(cat "$work/twice.out")"

# A log that cannot be written does not stop the pass; stderr says so.
mkdir -p "$work/nolog/station-log.csv"
provision nolog --port "$work/d3.tty" "$items" --offline
[ "$code" = 0 ] && grep -q "cannot write the station log" "$work/nolog.err" || fail "unwritable log: $code $(cat "$work/nolog.err")"

# Usage errors.
provision none --port "$work/d3.tty" "$items" --erase
[ "$code" = 2 ] || fail "--erase without --flash: exited $code"
provision none --port "$work/d3.tty" "$items" --flash --baud
[ "$code" = 2 ] || fail "--baud without a value: exited $code"

# flash on several ports: the same per-port lines, each flasher with its own port.
station flash2
wired_device f1 --id 801
wired_device f2 --id 802
set +e
(cd "$work/flash2" && "$cli" flash --port "$work/f1.tty" --port "$work/f2.tty" --baud 230400 > "$work/flash2.out" 2> "$work/flash2.err")
code=$?
set -e
[ "$code" = 0 ] || fail "flash on two ports: exited $code: $(cat "$work/flash2.err")"
for n in 1 2; do
    [ "$(cat "$work/flash2/args/f$n.tty")" = "$(printf '%s\n' -port "$work/f$n.tty" -baudrate 230400)" ] \
        || fail "flash: flasher $n args '$(cat "$work/flash2/args/f$n.tty")'"
    grep -qx "$work/f$n.tty: identified 80$n" "$work/flash2.out" && grep -qx "$work/f$n.tty: done" "$work/flash2.out" \
        || fail "flash: board $n lines: $(cat "$work/flash2.out")"
    grep -q debug "$work/f$n.wire" && fail "flash: board $n was sent an upload"
done
[ ! -e "$work/flash2/station-log.csv" ] && [ ! -e "$work/flash2/data.json" ] || fail "flash wrote a log or data.json"

finish "all provision checks passed"
