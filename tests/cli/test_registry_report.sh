#!/usr/bin/env bash
# The line's yield and a unit's story from the command line: registry report counts a station
# log's passes as they were counted by hand (tests/data/passes/station-log.csv, the core test's
# fixture), registry show prints a device's data.json entry and its passes newest first, and
# both ask the shared registry's server instead when one is given.
source "$(dirname "$0")/lib.sh"
fixture="${DAZ_TEST_DATA:?}/passes/station-log.csv"
cluster="${DAZ_PGCLUSTER:?}"
shared_state="${DAZ_TEST_PGCLUSTER:?}"
psql=/usr/lib/postgresql/15/bin/psql
private_home

# run DIR ARGS...: the CLI in folder DIR; $out $err $code.
run() {
    local dir="$work/$1"
    shift
    mkdir -p "$dir"
    set +e
    out="$(cd "$dir" && "$cli" "$@" 2>"$work/stderr")"
    code=$?
    set -e
    err="$(cat "$work/stderr")"
}
# has TEXT LINE...: each LINE is a whole line of TEXT.
has() {
    local text="$1" line
    shift
    for line in "$@"; do
        grep -qxF -- "$line" <<<"$text" || fail "no line '$line' in: $text"
    done
}
# json_is JSON PYTHON-EXPRESSION: the expression over `j` (the parsed JSON) holds.
json_is() {
    python3 -c 'import json, sys; j = json.loads(sys.argv[1]); sys.exit(0 if eval("(" + sys.argv[2] + ")") else 1)' "$1" "$2" \
        || fail "not $2: $1"
}

mkdir -p "$work/line"
cp "$fixture" "$work/line/station-log.csv"

# Every pass on record (P1 to P16 of the fixture; see tests/core/test_passreport.cpp). The
# fixture's days are long past: nothing was done in the last hour, or in the last 24.
run line registry report
[ "$code" = 0 ] && [ -z "$err" ] || fail "report: $code '$err'"
has "$out" "first-pass yield 41.7% (5 of 12 first passes)" \
    "boards per hour: 0 in the last hour, 0.0 over the last 24 hours" \
    "passes: 16 (9 done, 5 failed, 2 stopped)" \
    "failures by stage: uploading 3, flashing 1, identifying 1" \
    "failures by port: /dev/ttyUSB0 3, /dev/ttyUSB1 2" \
    "failures by adapter: 1a86:7523 4, 0403:6001 1"
[[ "$(head -n1 <<<"$out")" == "passes from the first on record to "*", every station" ]] || fail "report's first line: $out"

# One station from a shift's start, as JSON: P6 P7 P12 P13 P16 of bench 1 on 03-10.
run line registry report --since 2026-03-10T00:00:00Z --station "bench 1" --json
[ "$code" = 0 ] && [ "$(wc -l <<<"$out")" = 1 ] || fail "report --json: $code '$out' '$err'"
json_is "$out" 'list(j) == ["since", "until", "station", "passes", "done", "failed", "stopped", "firstPasses",
                            "firstPassesDone", "doneLastHour", "doneByHour", "failuresByStage", "failuresByPort",
                            "failuresByAdapter"]'
json_is "$out" 'j["since"] == "2026-03-10T00:00:00Z" and j["station"] == "bench 1"'
json_is "$out" '[j[k] for k in ("passes", "done", "failed", "stopped", "firstPasses", "firstPassesDone", "doneLastHour")]
                == [5, 4, 1, 0, 3, 2, 0]'
json_is "$out" 'len(j["doneByHour"]) == 24 and sum(h["count"] for h in j["doneByHour"]) == 0'
json_is "$out" 'j["failuresByStage"] == [{"key": "uploading", "count": 1}]
                and j["failuresByPort"] == [{"key": "/dev/ttyUSB1", "count": 1}]
                and j["failuresByAdapter"] == [{"key": "1a86:7523", "count": 1}]'

# The same as CSV: a line per figure, lines ended by CR LF.
run line registry report --since 2026-03-10T00:00:00Z --station "bench 1" --csv
[ "$code" = 0 ] || fail "report --csv: $code '$err'"
has "$(tr -d '\r' <<<"$out")" "figure,key,count" "since,2026-03-10T00:00:00Z," "station,bench 1," "passes,,5" "done,,4" \
    "firstPasses,,3" "firstPassesDone,,2" "failuresByStage,uploading,1" "failuresByPort,/dev/ttyUSB1,1"
[ "$(grep -c $'\r$' <<<"$out")" = "$(wc -l <<<"$out")" ] || fail "report --csv: not every line ends in CR LF"

# A board seen the day before is no first pass in today's window: bench 2 on 03-10 is P8 (no
# id) P9 (board 103, stopped at P4) P14.
run line registry report --since "2026-03-10T00:00:00Z" --station "bench 2"
has "$out" "first-pass yield 0.0% (0 of 2 first passes)" "passes: 3 (1 done, 1 failed, 1 stopped)"

# Boards of the last hours, an older seven-column file with newer lines under it, and a local
# --since two hours back: three boards done, two in the last hour.
at() { date -u -d "$1" +%Y-%m-%dT%H:%M:%SZ; }
{
    printf 'time,port,deviceid,macaddress,stage,result,reason\r\n'
    printf '%s,/dev/ttyUSB0,301,,done,done,\r\n' "$(at '-70 minutes')"
    printf '%s,/dev/ttyUSB0,302,,done,done,,bench 1,Ana,10c4:ea60,7e7c03639a46,{}\r\n' "$(at '-50 minutes')"
    printf '%s,/dev/ttyUSB0,303,,done,done,,bench 1,Ana,10c4:ea60,7e7c03639a46,{}\r\n' "$(at '-10 minutes')"
    printf '%s,"/dev/\033[31mX",,,flashing,failed,,bench 1,Ana,,,{}\r\n' "$(at '-5 minutes')"
    printf '%s,/dev/ttyUSB0,304,,done,done,,bench 1,Ana,10c4:ea60,7e7c03639a46,{}\r\n' "$(at '+2 hours')"
} > "$work/now.csv"
mkdir -p "$work/now" && cp "$work/now.csv" "$work/now/station-log.csv"
run now registry report --since "$(date -d '-2 hours' '+%Y-%m-%d %H:%M')"
[ "$code" = 0 ] || fail "report --since local: $code '$err'"
# 3 done over the two hours (and the seconds the minute dropped); the pass after now is out.
has "$out" "first-pass yield 75.0% (3 of 4 first passes)" "boards per hour: 2 in the last hour, 1.5 over the shift" \
    "passes: 4 (3 done, 1 failed, 0 stopped)" "failures by port: /dev/\\x1b[31mX 1" "failures by adapter: unknown 1"
[[ "$out" != *$'\033'* ]] || fail "report: a raw ESC reached the terminal"
json_is "$(cd "$work/now" && "$cli" registry report --json)" 'j["failuresByPort"][0]["key"] == "/dev/\x1b[31mX"'

# Usage errors, and a station without a log or a server.
while IFS='|' read -r args want; do
    eval "words=($args)"
    run line registry "${words[@]}"
    [ "$code" = 2 ] && [ -z "$out" ] && [[ "$err" == *"$want"* ]] || fail "$args: $code '$out' '$err'"
done <<'CASES'
report --since yesterday|"2026-12-10 06:00"
report --since "2026-12-10T06:00:00"|--since takes a UTC time such as 2026-12-10T06:00:00Z
report --since "2026-02-30 06:00"|--since takes
report --json --csv|give --json or --csv, not both
report extra|report takes options only
report --station|unknown argument --station
report --since a --since b|--since is given twice
CASES
run empty registry report
[ "$code" = 2 ] && [[ "$err" == *"no station-log.csv here"*"--registry"* ]] || fail "report without a log: $code '$err'"

# A unit's story from the station's own files: its data.json entry, then its passes newest
# first. Board 102 failed at P2 and was done at P6.
printf '[{"id":"101","hash":"h1","mac":"6d3f01"},{"id":"102","hash":"h2","mac":"6d3f02","uploaded":"2026-03-10T06:15:01Z"}]' \
    > "$work/line/data.json"
run line registry show 102
[ "$code" = 0 ] && [ -z "$err" ] || fail "show: $code '$err'"
json_is "$out" 'list(j) == ["id", "mac", "hash", "uploaded", "passes"] and j["mac"] == "6d3f02" and j["hash"] == "h2"
                and j["uploaded"] == "2026-03-10T06:15:01Z"'
json_is "$out" '[(p["recordedAt"], p["result"], p["stage"]) for p in j["passes"]]
                == [("2026-03-10T06:15:00Z", "done", "done"), ("2026-03-09T08:20:00Z", "failed", "uploading")]'
json_is "$out" 'j["passes"][1] == {"recordedAt": "2026-03-09T08:20:00Z", "station": "bench 1", "operator": "Ana",
                "port": "/dev/ttyUSB1", "adapter": "1a86:7523", "deviceId": "102", "mac": "24:0A:C4:00:01:02",
                "recipe": "7e7c03639a46", "result": "failed", "stage": "uploading",
                "reason": "the device did not answer, twice", "durations": {"flashing": 40100}}'
# A board that never got through has passes and no entry; one with neither is no device.
run line registry show 108
[ "$code" = 0 ] && json_is "$out" 'list(j) == ["id", "passes"] and len(j["passes"]) == 1' || fail "show 108: $code '$err'"
run line registry show 999
[ "$code" = 1 ] && [[ "$err" == *'no device "999" in data.json or station-log.csv'* ]] || fail "show 999: $code '$err'"
rm "$work/line/station-log.csv"
run line registry show 101
[ "$code" = 0 ] && json_is "$out" 'j["hash"] == "h1" and j["uploaded"] == "" and j["passes"] == []' || fail "show 101: $code '$err'"
printf '{"not":"a list"}' > "$work/line/data.json"
run line registry show 101
[ "$code" = 1 ] && [[ "$err" == *"data.json is not a device list"* ]] || fail "show with a broken data.json: $code '$err'"
run empty registry show 101
[ "$code" = 2 ] && [[ "$err" == *"--registry"* ]] || fail "show without files or a server: $code '$err'"

# The same passes in the shared registry's server count the same; show reads them back.
uri="$(bash "$cluster" createdb "$shared_state" cli_report)"
mkdir -p "$work/server"
printf '[{"id":"101","mac":"6d3f01","hash":"h1","uploaded":"2026-03-10T11:40:01Z","station":"bench 1","config":"[]","widget":"{}"}]' \
    > "$work/server/registry-outbox.json"
run server registry sync --registry "$uri"
[ "$code" = 0 ] && [ "$out" = "sent 1, nothing waits" ] || fail "server: sync $code '$out' '$err'"
python3 - "$fixture" <<'PY' | "$psql" -X -q -v ON_ERROR_STOP=1 -d "$uri" || fail "server: the fixture's passes were not stored"
import csv, sys
quote = lambda text: "'" + text.replace("'", "''") + "'"
rows = list(csv.reader(open(sys.argv[1], newline="")))[1:]
for r in rows:
    print("INSERT INTO passes (recorded_at, station, operator, port, adapter, device_id, mac, recipe, result, stage, "
          "reason, durations) VALUES (%s);" % ", ".join(map(quote, [r[0], r[7], r[8], r[1], r[9], r[2], r[3], r[10], r[5],
                                                                     r[4], r[6], r[11]])))
PY
# Every figure but the moment it was made and the hours' names, which follow the clock.
mkdir -p "$work/log" && cp "$fixture" "$work/log/station-log.csv"
while IFS='|' read -r since station; do
    words=()
    [ -z "$since" ] || words+=(--since "$since")
    [ -z "$station" ] || words+=(--station "$station")
    run log registry report --json "${words[@]}"
    from_log="$out"
    run server registry report --json --registry "$uri" "${words[@]}"
    [ "$code" = 0 ] || fail "server report ${words[*]}: $code '$err'"
    python3 -c 'import json, sys
counts = lambda j: {k: (v if k != "doneByHour" else [h["count"] for h in v]) for k, v in j.items() if k != "until"}
sys.exit(0 if counts(json.loads(sys.argv[1])) == counts(json.loads(sys.argv[2])) else 1)' "$from_log" "$out" \
        || fail "server report ${words[*]}: '$out', from the log: '$from_log'"
done <<'CASES'
|
2026-03-10T00:00:00Z|bench 1
2026-03-10T00:00:00Z|bench 2
2026-03-09T09:05:00Z|
CASES
run server registry report --since 2026-03-10T00:00:00Z --station "bench 1" --registry "$uri"
has "$out" "first-pass yield 66.7% (2 of 3 first passes)" "passes: 5 (4 done, 1 failed, 0 stopped)"
# Board 101: its row, then its passes P16 and P1, newest first.
run server registry show 101 --registry "$uri"
[ "$code" = 0 ] || fail "server show: $code '$err'"
json_is "$out" 'list(j) == ["id", "mac", "hash", "uploaded", "station", "config", "widget", "passes"] and j["hash"] == "h1"'
json_is "$out" '[(p["recordedAt"], p["station"], p["operator"], p["result"]) for p in j["passes"]]
                == [("2026-03-10T11:40:00Z", "bench 1", "Dan", "done"), ("2026-03-09T08:10:00Z", "bench 1", "Ana", "done")]'
run server registry show 108 --registry "$uri"
[ "$code" = 0 ] && json_is "$out" 'list(j) == ["id", "passes"] and j["passes"][0]["reason"] == "the device did not answer"' \
    || fail "server show 108: $code '$err'"
run server registry show 999 --registry "$uri"
[ "$code" = 1 ] && [[ "$err" == *'no device "999" in the registry'* ]] || fail "server show 999: $code '$err'"

finish "registry report: all passed"
