#!/usr/bin/env bash
# upload: the whole upload against the device simulator on a pseudo-terminal and a local
# HTTPS server whose certificate authority is made for this run.
source "$(dirname "$0")/lib.sh"
items="${DAZ_TEST_DATA:?}/upload/items.json"
private_home

# Certificates: a test authority, a server certificate it signed, one nobody signed.
(
    cd "$work"
    ec=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
    openssl req -x509 "${ec[@]}" -keyout ca.key -out ca.pem -days 2 -subj "/CN=Upload Test CA" \
        -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
    openssl req "${ec[@]}" -keyout server.key -out server.csr -subj "/CN=127.0.0.1"
    printf 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' > server.ext
    openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2 \
        -extfile server.ext
) >/dev/null 2>&1 || { echo "openssl could not make the test certificates" >&2; exit 1; }

# start_server NAME ARGS...: an HTTPS server in the background; its port in $port.
start_server() {
    local name="$1"
    shift
    "$bin/daz-test-https-server" --record "$work/$name.requests" "$@" > "$work/$name.port" &
    pids+=($!)
    wait_for -s "$work/$name.port" || true
    port="$(head -n1 "$work/$name.port")"
}

# device NAME ARGS...: a simulated device at $work/NAME.tty that records what it receives in
# $work/NAME.wire.
device() {
    local name="$1"
    shift
    start_device "$name" --record "$work/$name.wire" "$@"
}

# upload NAME ARGS...: runs the upload in its own folder (data.json lands there).
upload() {
    local name="$1"
    shift
    mkdir -p "$work/$name"
    set +e
    out="$(cd "$work/$name" && "$cli" upload --port "$work/$name.tty" "$@" 2>"$work/$name.stderr")"
    code=$?
    set -e
    err="$(cat "$work/$name.stderr")"
}

keys() { printf '{"token":"tok+en/1","password":"p&ss word","server":"%s"}' "$1" > "$work/$2"; }

hash_of_wire() { sed -n 's/^{"type":"debug","hash":"\([0-9a-f]\{64\}\)".*/\1/p' "$work/$1.wire" | tail -n1; }

# The registry without the upload times, which must be there and look like 2026-03-01T14:05:09Z.
untimed() {
    local text
    text="$(cat "$1" 2>/dev/null)"
    [ "$(grep -o '"uploaded":"[^"]*"' <<<"$text" | grep -cv '"uploaded":"[0-9]\{4\}-[0-9][0-9]-[0-9][0-9]T[0-9][0-9]:[0-9][0-9]:[0-9][0-9]Z"')" = 0 ] \
        || { echo "bad upload time in $text"; return; }
    sed 's/,"uploaded":"[^"]*"//g' <<<"$text"
}

registry_is() {
    local name="$1" hash
    hash="$(hash_of_wire "$name")"
    local key="313933373834302d32343a30413a43343a31443a37453a3530" # "1937840-24:0A:C4:1D:7E:50"
    [ "$(untimed "$work/$name/data.json")" = "[{\"id\":\"1937840\",\"hash\":\"$hash\",\"mac\":\"$key\"}]" ] \
        && grep -q '"uploaded"' "$work/$name/data.json" \
        || fail "$name: data.json holds '$(cat "$work/$name/data.json" 2>/dev/null)'"
}

# Offline: only the device answers.
device offline
upload offline "$items" --offline --name Hall
[ "$code" = 0 ] && [ "$out" = "Uploading config Done !" ] || fail "offline: $code '$out' '$err'"
grep -qx '{"type":"debug","hash":"[0-9a-f]\{64\}","data":\["0201120d00c800","0001050d0b0500"\]}' "$work/offline.wire" \
    || fail "offline: the device received '$(cat "$work/offline.wire")'"
registry_is offline
# The same from a configuration file.
"$cli" zoz encrypt "$items" "$work/items.zoz" > /dev/null
upload offline "$work/items.zoz" --offline --name Hall
[ "$code" = 0 ] && [ "$out" = "Uploading config Done !" ] || fail "offline from .zoz: $code '$out' '$err'"
registry_is offline

# Online and accepted: either completion text, depending on who answers first.
start_server accepted --cert "$work/server.pem" --key "$work/server.key" --status 204
keys "127.0.0.1:$port" accepted.keys
device accepted
upload accepted "$items" --name "Salle+1 & ضوء" --keys "$work/accepted.keys" --ca-file "$work/ca.pem"
[ "$code" = 0 ] || fail "accepted: exited $code: $err"
[ "$out" = "Uploading Done!" ] || [ "$out" = "Uploading config and widget Done!" ] || fail "accepted: printed '$out'"
request="$(cat "$work/accepted.requests")"
hash="$(hash_of_wire accepted)"
[[ "$request" == *'"path":"/admininsert/devices/winsertv2"'* ]] || fail "accepted: request $request"
[[ "$request" == *'"key":"tok+en/1"'* && "$request" == *'"password":"p&ss word"'* ]] || fail "accepted: headers $request"
[[ "$request" == *"\"body\":\"api=rffstxjwnqydpk&key=313933373834302d32343a30413a43343a31443a37453a3530&name=Salle%2B1%20%26%20%D8%B6%D9%88%D8%A1&hash=$hash&type=%7B%22type%22"* ]] \
    || fail "accepted: body $request"
registry_is accepted

# Refused: the server's own text, exit status 1; the device's answer is still recorded.
start_server refused --cert "$work/server.pem" --key "$work/server.key" --status 400 --body "Device key unknown"
keys "127.0.0.1:$port" refused.keys
device refused
upload refused "$items" --keys "$work/refused.keys" --ca-file "$work/ca.pem"
[ "$code" = 1 ] && [ -z "$out" ] && [[ "$err" == *"Device key unknown"* ]] || fail "refused: $code '$out' '$err'"
registry_is refused

# A certificate from an authority nobody trusts is a failed registration.
start_server untrusted --cert "$work/server.pem" --key "$work/server.key" --status 204
keys "127.0.0.1:$port" untrusted.keys
device untrusted
upload untrusted "$items" --keys "$work/untrusted.keys"
[ "$code" = 1 ] && [[ "$err" == *"Error Register Device On Server!"* ]] || fail "untrusted: $code '$out' '$err'"
[ ! -s "$work/untrusted.requests" ] || fail "untrusted: the server got a request"

# A server that never answers: the time-out is a failed registration.
start_server silent --cert "$work/server.pem" --key "$work/server.key" --hold
keys "127.0.0.1:$port" silent.keys
device silent
upload silent "$items" --keys "$work/silent.keys" --ca-file "$work/ca.pem" --timeout 1
[ "$code" = 1 ] && [[ "$err" == *"Error Register Device On Server!"* ]] || fail "time-out: $code '$out' '$err'"

# No key reply: nothing is sent.
device mute --silent
upload mute "$items" --offline
[ "$code" = 1 ] && [[ "$err" == *"Device Not Connected!"* ]] || fail "mute device: $code '$out' '$err'"
grep -q debug "$work/mute.wire" && fail "mute device: the upload message was sent"

# Bad input.
device bad
echo '[]' > "$work/empty.json"
upload bad "$work/empty.json" --offline
[ "$code" = 1 ] && [[ "$err" == *"No Data For Upload"* ]] || fail "empty list: $code '$err'"
upload bad "$work/missing.json" --offline
[ "$code" = 1 ] || fail "missing items file: $code"
{ printf '%.0s[' $(seq 65); printf '%.0s]' $(seq 65); } > "$work/deep.json"
upload bad "$work/deep.json" --offline
[ "$code" = 1 ] && [[ "$err" == *"deep.json: nested deeper than 64 levels"* ]] || fail "deep items file: $code '$err'"
upload bad --offline
[ "$code" = 2 ] || fail "no ITEMS: exited $code"
upload bad "$items" --timeout soon
[ "$code" = 2 ] || fail "bad --timeout: exited $code"
# A keys file whose server is not a plain host: refused, saying why; nothing is sent.
keys "evil.example/steal?x=" badserver.keys
upload bad "$items" --keys "$work/badserver.keys"
[ "$code" = 1 ] && [[ "$err" == *'"server" is not a host name'* && "$err" != *steal* ]] || fail "unusable server: $code '$err'"
grep -q debug "$work/bad.wire" && fail "unusable server: the upload message was sent"

# A production line: four devices at once, one of them silent. Each answering device gets
# the one upload message, its line, its row and its entry in data.json; the silent one fails
# alone and the exit status says so.
hex() { printf '%s' "$1" | od -An -tx1 | tr -d ' \n'; }
line_ports=()
for n in 1 2 3; do
    device "line$n" --id "10$n" --mac "AA:BB:CC:00:00:0$n"
    line_ports+=(--port "$work/line$n.tty")
done
device line4 --silent
line_ports+=(--port "$work/line4.tty")
mkdir -p "$work/line"
set +e
(cd "$work/line" && "$cli" upload "${line_ports[@]}" "$items" --offline > "$work/line.out" 2> "$work/line.err")
code=$?
set -e
[ "$code" = 1 ] || fail "line: exited $code: $(cat "$work/line.err")"
expected_wire='{"type":"getkey"}'
for n in 1 2 3; do
    hash="$(hash_of_wire "line$n")"
    grep -qx '{"type":"debug","hash":"[0-9a-f]\{64\}","data":\["0201120d00c800","0001050d0b0500"\]}' "$work/line$n.wire" \
        && [ "$(grep -c debug "$work/line$n.wire")" = 1 ] || fail "line: device $n received '$(cat "$work/line$n.wire")'"
    grep -qx "$work/line$n.tty: Uploading config Done !" "$work/line.out" || fail "line: no line for device $n"
    grep -Eq "^$work/line$n.tty +10$n +AA:BB:CC:00:00:0$n +Uploading config Done !\$" "$work/line.out" \
        || fail "line: no row for device $n in '$(cat "$work/line.out")'"
done
[ "$(grep -cx "$expected_wire" "$work/line4.wire")" -ge 1 ] && ! grep -q debug "$work/line4.wire" \
    || fail "line: the silent device received '$(cat "$work/line4.wire")'"
grep -qx "$work/line4.tty: failed: Device Not Connected!" "$work/line.out" || fail "line: no failure line for the silent device"
grep -Eq "^PORT +DEVICE ID +MAC +RESULT\$" "$work/line.out" || fail "line: no summary table in '$(cat "$work/line.out")'"
registry="$(untimed "$work/line/data.json")"
for n in 1 2 3; do
    entry="{\"id\":\"10$n\",\"hash\":\"$(hash_of_wire "line$n")\",\"mac\":\"$(hex "10$n-AA:BB:CC:00:00:0$n")\"}"
    [ "$(grep -o "$entry" <<<"$registry" | wc -l)" = 1 ] || fail "line: device $n is not in data.json once: $registry"
done
[ "$(grep -o '"id"' <<<"$registry" | wc -l)" = 3 ] || fail "line: data.json holds more than the three: $registry"

# --json: one object per port and line; all completed is status 0.
set +e
(cd "$work/line" && "$cli" upload --port "$work/line1.tty" --port "$work/line2.tty" "$items" --offline --json \
    > "$work/line.json" 2> "$work/line.err")
code=$?
set -e
[ "$code" = 0 ] && [ "$(wc -l < "$work/line.json")" = 2 ] || fail "line --json: $code '$(cat "$work/line.json")'"
grep -qx "{\"port\":\"$work/line2.tty\",\"deviceid\":\"102\",\"macaddress\":\"AA:BB:CC:00:00:02\",\"devicekey\":\"$(hex "102-AA:BB:CC:00:00:02")\",\"completed\":true,\"recorded\":true,\"result\":\"Uploading config Done !\"}" \
    "$work/line.json" || fail "line --json: printed '$(cat "$work/line.json")'"
[ "$(grep -o '"id"' <<<"$(cat "$work/line/data.json")" | wc -l)" = 3 ] || fail "line --json: a device was recorded twice"

# What --json says of data.json is what data.json holds. A device whose key gives no id
# (empty, not hex, without its "-") is not recorded: all of them would share the one entry
# of the id "". A refused registration still records the device's answer.
while IFS='|' read -r name folder key upload_args want_code want_json; do
    read -ra more <<<"${upload_args//@/$work/}"
    device "$name" --key "$key"
    mkdir -p "$work/$folder"
    set +e
    out="$(cd "$work/$folder" && "$cli" upload --port "$work/$name.tty" "$items" --json "${more[@]}" 2>"$work/$name.stderr")"
    code=$?
    set -e
    [ "$code" = "$want_code" ] && [[ "$out" == *"$want_json" ]] \
        || fail "$name: exited $code, printed '$out' ($(cat "$work/$name.stderr"))"
done <<CASES
emptyid|noid|$(hex "-24:0A:C4:1D:7E:50")|--offline|3|"deviceid":"","macaddress":"24:0A:C4:1D:7E:50","devicekey":"$(hex "-24:0A:C4:1D:7E:50")","completed":true,"recorded":false,"result":"Uploading config Done !","registryError":"the device's key gives no device id"}
nothex|noid|zz-not-hex|--offline|3|"deviceid":"","macaddress":"","devicekey":"zz-not-hex","completed":true,"recorded":false,"result":"Uploading config Done !","registryError":"the device's key gives no device id"}
nodash|noid|$(hex 1937840)|--offline|3|"completed":true,"recorded":false,"result":"Uploading config Done !","registryError":"the device's key gives no device id"}
refusedjson|refusedjson|$(hex "1937840-24:0A:C4:1D:7E:50")|--keys @refused.keys --ca-file @ca.pem|1|"completed":false,"recorded":true,"result":"Device key unknown"}
CASES
[ ! -e "$work/noid/data.json" ] || fail "devices without an id were recorded: $(cat "$work/noid/data.json")"
grep -q '"id":"1937840"' "$work/refusedjson/data.json" || fail "refused --json: the device is not in data.json"

# Online, two devices: each is registered with its own key.
start_server lineonline --cert "$work/server.pem" --key "$work/server.key" --status 204
keys "127.0.0.1:$port" lineonline.keys
device lineA --id 201
device lineB --id 202
mkdir -p "$work/lineonline"
set +e
(cd "$work/lineonline" && "$cli" upload --port "$work/lineA.tty" --port "$work/lineB.tty" "$items" \
    --keys "$work/lineonline.keys" --ca-file "$work/ca.pem" > "$work/line.out" 2> "$work/line.err")
code=$?
set -e
[ "$code" = 0 ] || fail "line online: exited $code: $(cat "$work/line.err")"
for id in 201 202; do
    [ "$(grep -c "key=$(hex "$id-24:0A:C4:1D:7E:50")&" "$work/lineonline.requests")" = 1 ] \
        || fail "line online: device $id not registered once: $(cat "$work/lineonline.requests")"
    grep -q "\"id\":\"$id\"" "$work/lineonline/data.json" || fail "line online: device $id not in data.json"
done

# Two processes on one registry at the same time: every device lands once.
mkdir -p "$work/shared"
for n in 5 6 7 8; do device "line$n" --id "10$n"; done
(cd "$work/shared" && "$cli" upload --port "$work/line5.tty" --port "$work/line6.tty" "$items" --offline >/dev/null 2>&1) &
first=$!
(cd "$work/shared" && "$cli" upload --port "$work/line7.tty" --port "$work/line8.tty" "$items" --offline >/dev/null 2>&1) &
second=$!
wait "$first" && wait "$second" || fail "shared registry: an upload failed"
registry="$(cat "$work/shared/data.json")"
for n in 5 6 7 8; do
    [ "$(grep -o "\"id\":\"10$n\"" <<<"$registry" | wc -l)" = 1 ] || fail "shared registry: device 10$n not once in $registry"
done

# A registry that cannot be written: every upload completed, status 3 says the device is
# not recorded.
mkdir -p "$work/unwritable/data.json"
set +e
(cd "$work/unwritable" && "$cli" upload --port "$work/line1.tty" "$items" --offline > "$work/line.out" 2> "$work/line.err")
code=$?
set -e
[ "$code" = 3 ] && [ "$(cat "$work/line.out")" = "Uploading config Done !" ] \
    && grep -q "not recorded in data.json" "$work/line.err" || fail "unwritable registry: $code '$(cat "$work/line.err")'"

# Two stations whose data.json links to one shared file meet at its lock: both devices land
# in it, and the links stay links.
mkdir -p "$work/stationA" "$work/stationB" "$work/sharedfile"
ln -s "$work/sharedfile/data.json" "$work/stationA/data.json"
ln -s ../sharedfile/data.json "$work/stationB/data.json"
(cd "$work/stationA" && "$cli" upload --port "$work/line5.tty" "$items" --offline >/dev/null 2>&1) &
first=$!
(cd "$work/stationB" && "$cli" upload --port "$work/line6.tty" "$items" --offline >/dev/null 2>&1) &
second=$!
wait "$first" && wait "$second" || fail "linked registry: an upload failed"
registry="$(cat "$work/sharedfile/data.json")"
for id in 105 106; do
    [ "$(grep -o "\"id\":\"$id\"" <<<"$registry" | wc -l)" = 1 ] || fail "linked registry: device $id not once in $registry"
done
[ -L "$work/stationA/data.json" ] && [ -L "$work/stationB/data.json" ] || fail "linked registry: a link was replaced"

# A pipe where data.json should be is refused at once (a read would wait for ever): the
# upload completes, status 3 says why.
mkdir -p "$work/fifo"
mkfifo "$work/fifo/data.json"
set +e
(cd "$work/fifo" && timeout 120 "$cli" upload --port "$work/line1.tty" "$items" --offline > "$work/fifo.out" 2> "$work/fifo.err")
code=$?
set -e
[ "$code" = 3 ] && [ "$(cat "$work/fifo.out")" = "Uploading config Done !" ] \
    && grep -q "not recorded in data.json: it is not a regular file" "$work/fifo.err" && [ -p "$work/fifo/data.json" ] \
    || fail "pipe as registry: $code '$(cat "$work/fifo.err")'"

# An unreadable registry is moved aside and stderr names where; the upload's status stands.
mkdir -p "$work/corrupt"
printf '[{"id":' > "$work/corrupt/data.json"
set +e
(cd "$work/corrupt" && "$cli" upload --port "$work/line1.tty" "$items" --offline > "$work/corrupt.out" 2> "$work/corrupt.err")
code=$?
set -e
moved="$(cd "$work/corrupt" && ls data.json.corrupt-* 2>/dev/null)"
[ "$code" = 0 ] && [ -n "$moved" ] && [ "$(cat "$work/corrupt/$moved")" = '[{"id":' ] \
    && grep -qx "upload: data.json could not be read as a device list: it was kept as $moved and a new list begun" \
        "$work/corrupt.err" || fail "unreadable registry: $code '$moved' '$(cat "$work/corrupt.err")'"

# Eight processes at once on a large registry written indented by another tool: each waits
# its turn at the lock and every device lands once, the old entries kept.
crowd_size=20000
mkdir -p "$work/crowd"
awk -v n="$crowd_size" 'BEGIN {
    printf "[\n"
    for (i = 0; i < n; i++)
        printf "%s  {\"id\": \"%d\", \"hash\": \"%064d\", \"mac\": \"6b6579\", \"uploaded\": \"2026-03-01T14:05:09Z\"}",
            (i ? ",\n" : ""), 1000000 + i, 0
    printf "\n]\n"
}' > "$work/crowd/data.json"
crowd=()
for n in 1 2 3 4 5 6 7 8; do
    device "crowd$n" --id "30$n"
    (cd "$work/crowd" && "$cli" upload --port "$work/crowd$n.tty" "$items" --offline >/dev/null 2> "$work/crowd$n.err") &
    crowd+=($!)
done
for n in 1 2 3 4 5 6 7 8; do
    wait "${crowd[$((n - 1))]}" || fail "crowd: upload $n failed: $(cat "$work/crowd$n.err")"
done
registry="$(cat "$work/crowd/data.json")"
for n in 1 2 3 4 5 6 7 8; do
    [ "$(grep -o "\"id\":\"30$n\"" <<<"$registry" | wc -l)" = 1 ] || fail "crowd: device 30$n not once in data.json"
done
[ "$(grep -o '"id"' <<<"$registry" | wc -l)" = $((crowd_size + 8)) ] || fail "crowd: old entries were lost"

finish "all upload command checks passed"
