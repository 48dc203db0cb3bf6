#!/usr/bin/env bash
# The shared registry from the command line: upload --registry records every device in the
# database as well as in data.json, what cannot reach the server waits in the outbox for
# registry sync, and registry show / export read it back. Runs against the tests' PostgreSQL
# cluster (the ctest fixture) and, for the outage, a cluster of its own it stops and starts.
source "$(dirname "$0")/lib.sh"
cluster="${DAZ_PGCLUSTER:?}"
shared_state="${DAZ_TEST_PGCLUSTER:?}"
items="${DAZ_TEST_DATA:?}/upload/items.json"
psql=/usr/lib/postgresql/15/bin/psql
# The outage part stops and starts a cluster of its own.
trap 'bash "$cluster" stop "$work/own.state" || true; cleanup' EXIT
private_home

# run DIR ARGS...: the CLI in folder DIR.
run() { run_in "$@"; }

sql() { "$psql" -X -qtA -d "$1" -c "$2"; }

uri="$(bash "$cluster" createdb "$shared_state" cli_registry)"

# The upload records the device in data.json exactly as without the registry, and in the table.
wired_device plain
run plain upload --port "$work/plain.tty" "$items" --offline --name Hall
plain_registry="$(sed 's/,"uploaded":"[^"]*"//g' "$work/plain/data.json")"
wired_device shared
run shared upload --port "$work/shared.tty" "$items" --offline --name Hall --registry "$uri"
[ "$code" = 0 ] && [ "$out" = "Uploading config Done !" ] && [ -z "$err" ] || fail "upload --registry: $code '$out' '$err'"
[ "$(sed 's/,"uploaded":"[^"]*"//g' "$work/shared/data.json")" = "$plain_registry" ] \
    || fail "data.json differs with the registry: $(cat "$work/shared/data.json")"
[ ! -e "$work/shared/registry-outbox.json" ] || fail "the outbox was made though the server took the record"
run shared registry show 1937840 --registry "$uri"
[ "$code" = 0 ] || fail "show: $code '$err'"
hash="$(sed -n 's/^{"type":"debug","hash":"\([0-9a-f]\{64\}\)".*/\1/p' "$work/shared.wire")"
uploaded="$(grep -o '"uploaded":"[^"]*"' "$work/shared/data.json")"
[[ "$out" == "{"$'\n'"  \"id\": \"1937840\","* ]] || fail "show: not the row as JSON: $out"
for member in "\"hash\": \"$hash\"" "\"mac\": \"313933373834302d32343a30413a43343a31443a37453a3530\"" \
    "\"config\": \"[\\\"0201120d00c800\\\",\\\"0001050d0b0500\\\"]\"" "\"station\": \"$(hostname)\"" \
    "${uploaded/:/: }"; do
    [[ "$out" == *"$member"* ]] || fail "show: no $member in $out"
done
# The widget text is the one whose SHA-256 the device received.
widget="$(sql "$uri" "SELECT widget FROM devices WHERE id = '1937840'")"
[ "$(printf '%s' "$widget" | sha256sum | cut -d' ' -f1)" = "$hash" ] || fail "the widget text is not the hashed one"
run shared registry show 404 --registry "$uri"
[ "$code" = 1 ] && [[ "$err" == *'no device "404" in the registry'* ]] || fail "show of a missing device: $code '$err'"

# An id holding quotes and semicolons is just an id.
odd="9'\";DROP TABLE devices;'"
wired_device odd --id "$odd"
run odd upload --port "$work/odd.tty" "$items" --offline --registry "$uri"
[ "$code" = 0 ] || fail "odd id: $code '$err'"
run odd registry show "$odd" --registry "$uri"
[ "$code" = 0 ] && [[ "$out" == *'"id": "9'"'"'\";DROP TABLE devices;'"'"'"'* ]] || fail "odd id: show $code '$out' '$err'"
[ "$(sql "$uri" "SELECT count(*) FROM devices")" = 2 ] || fail "odd id: the table holds $(sql "$uri" "SELECT count(*) FROM devices") rows"

# An id holding a C1 control and a direction override, in a database of its own: show prints
# them as JSON escapes, never raw.
rlo="$(printf '\342\200\256')" csi="$(printf '\302\233')"
bidi_uri="$(bash "$cluster" createdb "$shared_state" cli_registry_bidi)"
wired_device bidi --id "r${rlo}${csi}x"
run bidi upload --port "$work/bidi.tty" "$items" --offline --registry "$bidi_uri"
[ "$code" = 0 ] || fail "bidi id: $code '$err'"
run bidi registry show "r${rlo}${csi}x" --registry "$bidi_uri"
[ "$code" = 0 ] && [[ "$out" == *'"id": "r\u202e\u009bx"'* ]] || fail "bidi id: show $code '$out' '$err'"
[[ "$out" != *"$rlo"* && "$out" != *"$csi"* ]] || fail "bidi id: a raw control was printed: '$out'"

# Two stations at once: one device of each, and one device both configure.
for n in 1 2; do
    mkdir -p "$work/station$n/.config/DAZ"
    wired_device "own$n" --id "50$n"
    wired_device "both$n" --id 777
done
for n in 1 2; do
    (cd "$work" && mkdir -p "st$n" && cd "st$n" && HOME="$work/station$n" XDG_CONFIG_HOME="$work/station$n/.config" \
        "$cli" upload --port "$work/own$n.tty" --port "$work/both$n.tty" "$items" --offline --registry "$uri" \
        >"$work/st$n.out" 2>"$work/st$n.err") &
    pids+=($!)
done
wait "${pids[-1]}" "${pids[-2]}" || fail "two stations: an upload failed: $(cat "$work"/st*.err)"
[ "$(sql "$uri" "SELECT string_agg(id, ',' ORDER BY id) FROM devices WHERE id IN ('501','502','777')")" = "501,502,777" ] \
    || fail "two stations: rows $(sql "$uri" "SELECT string_agg(id, ',') FROM devices")"

# The CSV export: the history's columns and the station, every row.
run shared registry export --csv "$work/all.csv" --registry "$uri"
[ "$code" = 0 ] && [ "$out" = "5 devices written to $work/all.csv" ] || fail "export: $code '$out' '$err'"
[ "$(head -n1 "$work/all.csv")" = $'id,mac,hash,uploaded,station\r' ] || fail "export header: $(head -n1 "$work/all.csv")"
[ "$(wc -l < "$work/all.csv")" = 6 ] || fail "export: $(cat "$work/all.csv")"
grep -q '^"9'"'"'"";DROP TABLE devices;'"'"'",' "$work/all.csv" || fail "export: the odd id is not quoted: $(cat "$work/all.csv")"

# Clear messages, the exit status 1, and never the password.
folder="$(cat "$shared_state")"
run shared registry show 1 --registry "postgresql://tester:hunter2@/cli_registry?host=$folder"
[ "$code" = 1 ] && [[ "$err" == *'credential store (key "registryPassword")'* && "$err" == *'~/.pgpass'* && "$err" != *hunter2* ]] \
    || fail "password in the URI: $code '$err'"
run plain upload --port "$work/plain.tty" "$items" --offline --registry "postgresql://tester:hunter2@db.example/line"
[ "$code" = 1 ] && [[ "$err" == *'credential store (key "registryPassword")'* && "$err" != *hunter2* ]] \
    || fail "upload with a password in the URI: $code '$err'"
[ "$(grep -c debug "$work/plain.wire")" = 1 ] || fail "upload with a password in the URI: the device got an upload"
run shared registry show 1 --registry "postgresql://db.example:port/line"
[ "$code" = 1 ] && [[ "$err" == *"not a PostgreSQL connection URI"* ]] || fail "wrong URI: $code '$err'"
bash "$cluster" createdb "$shared_state" cli_login tester >/dev/null
printf '*:*:*:tester:wrong\n' > "$work/wrong.pgpass" && chmod 600 "$work/wrong.pgpass"
set +e
err="$(cd "$work/shared" && PGPASSFILE="$work/wrong.pgpass" "$cli" registry show 1 --registry "postgresql:///cli_login?user=tester&host=$folder" 2>&1)"
code=$?
set -e
[ "$code" = 1 ] && [[ "$err" == *"The registry server refused the login: "* ]] || fail "refused login: $code '$err'"
printf '*:*:*:tester:tester-secret\n' > "$work/right.pgpass" && chmod 600 "$work/right.pgpass"
set +e
err="$(cd "$work/shared" && PGPASSFILE="$work/right.pgpass" "$cli" registry show 1 --registry "postgresql:///cli_login?user=tester&host=$folder" 2>&1)"
code=$?
set -e
[ "$code" = 1 ] && [[ "$err" == *'no device "1"'* ]] || fail "login from the password file: $code '$err'"
# Without a server, show reads the working folder's data.json and station log: a folder with
# neither has nothing to show.
run nothing registry show 1
[ "$code" = 2 ] && [[ "$err" == *"--registry"* ]] || fail "no registry set: $code '$err'"
run shared registry
[ "$code" = 2 ] || fail "no subcommand: $code"

# The server goes away in the middle of a batch: the devices wait in the outbox, the upload
# keeps its exit status and says how many wait; registry sync sends each exactly once.
bash "$cluster" start "$work/own.state"
own="$(bash "$cluster" createdb "$work/own.state" outage)"
for n in 1 2 3 4; do wired_device "batch$n" --id "60$n"; done
run batch upload --port "$work/batch1.tty" "$items" --offline --registry "$own"
[ "$code" = 0 ] && [ -z "$err" ] || fail "batch 1: $code '$err'"
bash "$cluster" halt "$work/own.state"
run batch upload --port "$work/batch2.tty" --port "$work/batch3.tty" "$items" --offline --registry "$own"
[ "$code" = 0 ] || fail "batch 2-3 with the server away: exited $code '$err'"
[ "$(grep -c "wait in registry-outbox.json" <<<"$err")" = 1 ] && [[ "$err" == *"2 records wait in registry-outbox.json"* ]] \
    && [[ "$err" == *"cannot be reached"* ]] \
    || fail "batch 2-3: stderr '$err'"
run batch registry sync --registry "$own"
[ "$code" = 1 ] && [[ "$err" == *"2 records wait"* && "$err" == *"cannot be reached"* ]] || fail "sync with the server away: $code '$err'"
bash "$cluster" resume "$work/own.state"
# A record made after the server is back takes the waiting ones with it; sync finds none left.
run batch upload --port "$work/batch4.tty" "$items" --offline --registry "$own"
[ "$code" = 0 ] && [ -z "$err" ] || fail "batch 4: $code '$err'"
[ ! -e "$work/batch/registry-outbox.json" ] || fail "the outbox still holds $(cat "$work/batch/registry-outbox.json")"
run batch registry sync --registry "$own"
[ "$code" = 0 ] && [ "$out" = "sent 0, nothing waits" ] || fail "sync after: $code '$out' '$err'"
[ "$(sql "$own" "SELECT string_agg(id, ',' ORDER BY id) FROM devices")" = "601,602,603,604" ] \
    || fail "outage: rows $(sql "$own" "SELECT string_agg(id, ',' ORDER BY id) FROM devices")"
# Waiting records sent by sync alone.
bash "$cluster" halt "$work/own.state"
wired_device batch5 --id 605
run batch upload --port "$work/batch5.tty" "$items" --offline --registry "$own"
[ "$code" = 0 ] && [[ "$err" == *"1 record waits"* ]] || fail "batch 5: $code '$err'"
bash "$cluster" resume "$work/own.state"
run batch registry sync --registry "$own"
[ "$code" = 0 ] && [ "$out" = "sent 1, nothing waits" ] || fail "sync: $code '$out' '$err'"
[ "$(sql "$own" "SELECT count(*) || '/' || count(DISTINCT id) FROM devices")" = "5/5" ] || fail "outage: not each device once"

# outbox FILE ID...: an outbox of those devices, as the program writes one.
outbox() {
    local file="$1" sep='' id
    shift
    {
        printf '['
        for id in "$@"; do
            printf '%s{"id":"%s","mac":"6d3f","hash":"h%s","uploaded":"2026-03-01T14:05:09Z","station":"bench 1","config":"[]","widget":"{}"}' \
                "$sep" "$id" "$id"
            sep=','
        done
        printf ']'
    } > "$file"
}

# An outbox that cannot be read is moved aside, and sync fails naming it for as long as it is
# there (its devices are not sent); one that can is sent as before.
mkdir -p "$work/unreadable"
printf '[{"id":' > "$work/unreadable/registry-outbox.json"
run unreadable registry sync --registry "$uri"
moved="$(ls "$work/unreadable" | grep '^registry-outbox\.json\.unreadable-' || true)"
[ "$code" = 1 ] && [ -n "$moved" ] && [[ "$err" == *"$moved"* ]] && [ -z "$out" ] || fail "unreadable outbox: $code '$out' '$err'"
run unreadable registry sync --registry "$uri"
[ "$code" = 1 ] && [[ "$err" == *"$moved"* ]] || fail "unreadable outbox, again: $code '$out' '$err'"

# A device the server refuses (a constraint its administrator added) is set aside with the
# server's reason; the devices behind it go; sync and upload fail.
refusing="$(bash "$cluster" createdb "$shared_state" cli_refusing)"
mkdir -p "$work/refusing"
outbox "$work/refusing/registry-outbox.json" 801 802 803
run refusing registry sync --registry "$refusing"
[ "$code" = 0 ] && [ "$out" = "sent 3, nothing waits" ] || fail "refusing: the first sync $code '$out' '$err'"
sql "$refusing" "ALTER TABLE devices ADD CONSTRAINT no_line_b CHECK (id NOT IN ('812', '820'))" >/dev/null
outbox "$work/refusing/registry-outbox.json" 811 812 813
run refusing registry sync --registry "$refusing"
[ "$code" = 1 ] && [[ "$err" == *"The shared registry refused 1 record, set aside in registry-outbox.refused.json: "*"no_line_b"* ]] \
    && [[ "$err" == *"sent 2"* ]] || fail "refused record: $code '$out' '$err'"
[ "$(sql "$refusing" "SELECT string_agg(id, ',' ORDER BY id) FROM devices")" = "801,802,803,811,813" ] \
    || fail "refused record: rows $(sql "$refusing" "SELECT string_agg(id, ',' ORDER BY id) FROM devices")"
[ ! -e "$work/refusing/registry-outbox.json" ] && grep -q '^\[{"id":"812",' "$work/refusing/registry-outbox.refused.json" \
    || fail "refused record: not set aside: $(ls "$work/refusing")"
wired_device refused --id 820
run refusing upload --port "$work/refused.tty" "$items" --offline --registry "$refusing"
[ "$code" = 3 ] && [[ "$err" == *"refused 1 record"*"no_line_b"* ]] && [[ "$err" != *"wait in"* ]] \
    || fail "upload of a refused device: $code '$out' '$err'"
grep -q '"id":"820"' "$work/refusing/registry-outbox.refused.json" || fail "upload of a refused device: not set aside"

# Two syncs at once: one sends, the other waits for it; each says what it sent itself.
mkdir -p "$work/twice"
outbox "$work/twice/registry-outbox.json" $(seq 900 939)
pids=()
for n in 1 2; do
    (cd "$work/twice" && "$cli" registry sync --registry "$uri" >"$work/twice$n.out" 2>"$work/twice$n.err") &
    pids+=($!)
done
wait "${pids[0]}" && wait "${pids[1]}" || fail "two syncs: $(cat "$work"/twice*.err)"
sent=$(( $(sed -n 's/^sent \([0-9]*\), nothing waits$/\1/p' "$work/twice1.out") + $(sed -n 's/^sent \([0-9]*\), nothing waits$/\1/p' "$work/twice2.out") ))
[ "$sent" = 40 ] || fail "two syncs sent $sent in all: $(cat "$work"/twice*.out)"

finish "registry: all passed"
