#!/usr/bin/env bash
# How the commands read their arguments (repeated options above all) and how they write files:
# whole or not at all, saying why not.
source "$(dirname "$0")/lib.sh"
data="${DAZ_TEST_DATA:?}/items"
private_home

# Usage errors: exit status 2, nothing on stdout, the reason on stderr. A switch given twice
# is harmless on the device commands; every other option once (but --port, which the line's
# commands repeat, each port once).
while IFS='|' read -r args want; do
    read -ra words <<<"$args"
    run "${words[@]//@/$data/}"
    [ "$code" = 2 ] && [ -z "$out" ] && [[ "$err" == *"$want"* ]] || fail "$args: exited $code, printed '$out', said '$err'"
done <<'CASES'
widget @relay_dht.json --file-variant --file-variant|daz-uvezer-cli widget: --file-variant is given twice
widget @relay_dht.json --out a --out b|daz-uvezer-cli widget: --out is given twice
new-item 2 --chip|daz-uvezer-cli new-item: --chip needs a value
check @relay_dht.json --colour|daz-uvezer-cli check: unknown option --colour
check @relay_dht.json @relay_dht.json|daz-uvezer-cli check: expects one ITEMS file
simulate --id 1 --id 2|simulate: --id is given twice
simulate extra|simulate: unknown argument extra
identify --port|identify: missing value for --port
identify --port a --colour red|identify: unknown argument --colour
upload --port a --port b --port a @relay_dht.json|upload: --port a is given twice
upload --port a --name x --name y @relay_dht.json|upload: --name is given twice
upload --port a @relay_dht.json @relay_dht.json|upload: give --port and one ITEMS file
provision --port a --port b @relay_dht.json --baud 9600|provision: --erase and --baud go with --flash
provision --port a @relay_dht.json --flash --baud 9600 --baud 115200|provision: --baud is given twice
flash --port a --port b --port a|usage: daz-uvezer-cli flash
flash --port a --baud 9600 --baud 115200|flash: --baud is given twice
registry show 1 --registry a --registry b|registry: --registry is given twice
registry export --csv|registry: unknown argument --csv
registry show 1 --colour|registry: unknown argument --colour
CASES

# A repeated switch is taken once: identify goes on to the port (which is not there).
run identify --port "$work/no-such-port" --verbose --verbose --timeout 0.2
[ "$code" = 1 ] && [[ "$err" == *"cannot open $work/no-such-port"* ]] || fail "repeated --verbose: $code '$err'"

# Every --port given is a port of the run, in the order given: here none can be opened.
set +e
(cd "$work" && "$cli" upload --port "$work/first" --port "$work/second" --port "$work/third" "$data/relay_dht.json" \
    --offline > "$work/ports.out" 2> "$work/ports.err")
code=$?
set -e
[ "$code" = 1 ] || fail "three missing ports: exited $code"
listed="$(grep -o "^$work/[a-z]* " "$work/ports.out" | tr -d ' ' | tr '\n' ' ')"
[ "$listed" = "$work/first $work/second $work/third " ] || fail "ports in the table: '$listed' ($(cat "$work/ports.out"))"

# A file the CLI writes is replaced whole or not at all. The file-size limit makes the write
# fail part-way: ignored, the write is refused and the command says so; as it comes (SIGXFSZ),
# the process dies in the middle of writing. Either way the old file stays as it was, and a
# refused write leaves nothing beside it.
old='the old content, which must survive'
for command in widget zoz; do
    for death in refused killed; do
        target="$work/$command-$death.out"
        folder="$work/$command-$death"
        mkdir "$folder"
        target="$folder/out"
        printf '%s' "$old" > "$target"
        if [ "$command" = widget ]; then args=(widget "$data/golden_items.json" --out "$target")
        else args=(zoz encrypt "$data/golden_items.json" "$target"); fi
        set +e
        if [ "$death" = refused ]; then
            (ulimit -f 1; trap '' XFSZ; exec "$cli" "${args[@]}") > "$work/write.out" 2> "$work/write.err"
        else
            # (the shell's own line about the killed process is not wanted here)
            { (ulimit -f 1; exec "$cli" "${args[@]}") > "$work/write.out" 2> "$work/write.err"; } 2>/dev/null
        fi
        code=$?
        set -e
        [ "$(cat "$target")" = "$old" ] || fail "$command, write $death: the old file changed to $(head -c 80 "$target")"
        if [ "$death" = refused ]; then
            [ "$code" = 1 ] && grep -q "$target: File too large" "$work/write.err" \
                || fail "$command, refused write: exited $code, said '$(cat "$work/write.err")'"
            [ "$(ls -A "$folder")" = out ] || fail "$command, refused write: left $(ls -A "$folder")"
        else
            [ "$code" -gt 128 ] || fail "$command: the size limit did not stop the write (exited $code)"
        fi
    done
done

# A file that cannot be written says why, and the command fails.
run widget "$data/relay_dht.json" --items-out "$work/no/such/folder/items.json"
[ "$code" = 1 ] && [[ "$err" == *"cannot write $work/no/such/folder/items.json: No such file or directory"* ]] \
    || fail "missing folder: $code '$err'"

finish "arguments and writes checked"
