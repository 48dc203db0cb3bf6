#!/usr/bin/env bash
# daz-uvezer-cli's own help: the command list, every command's help with its options and
# exit statuses, the version, and usage errors that say where to look.
source "$(dirname "$0")/lib.sh"
# Every command runs in the scratch folder.
cd "$work"

run --help
[ "$code" = 0 ] && [ -z "$err" ] || fail "--help: $code '$err'"
help_upload=""
commands="$(sed -n '/^Commands:$/,/^$/p' <<<"$out" | awk 'NF && $1 != "Commands:" {print $1}')"
for expected in check device-config flash hash identify lint new-item ports recipe simulate upload widget zoz; do
    grep -qx "$expected" <<<"$commands" || fail "--help does not list $expected"
done

for command in $commands; do
    run "$command" --help
    help="$out"
    [ "$code" = 0 ] && [ -z "$err" ] || fail "$command --help exited $code: $err"
    usage="$(head -n1 <<<"$help")"
    [[ "$usage" == "Usage: daz-uvezer-cli $command"* ]] || fail "$command: first line '$usage'"
    body="$(tail -n +2 <<<"$help")"
    # Every option of the usage line is explained below it.
    for option in $(grep -o -- '--[a-z-]*' <<<"$usage" | sort -u); do
        grep -q -- "^ *$option\b" <<<"$body" || fail "$command: $option is not explained"
    done
    grep -qx 'Exit status:' <<<"$body" || fail "$command: no exit statuses"
    grep -q '^  0  success$' <<<"$body" && grep -q '^  2  usage error' <<<"$body" \
        || fail "$command: exit statuses 0 and 2 not explained"
    # Only new-item has nothing but usage errors; every other command says when it fails.
    [ "$command" = new-item ] || grep -q '^  1  ' <<<"$body" || fail "$command: exit status 1 not explained"
    [ "$command" != upload ] || help_upload="$help"
done

run help upload
[ "$code" = 0 ] && [ "$out" = "$help_upload" ] || fail "help upload differs from upload --help"

run --version
[ "$code" = 0 ] && [[ "$out" =~ ^daz-uvezer-cli\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version: $code '$out'"

# Usage errors: status 2, nothing on stdout, and a pointer to the help on stderr.
while IFS='|' read -r args want; do
    read -ra words <<<"$args"
    run "${words[@]}"
    [ "$code" = 2 ] && [ -z "$out" ] || fail "$args: exited $code with '$out'"
    [[ "$err" == *"$want"* ]] || fail "$args: stderr '$err' lacks '$want'"
done <<'CASES'
frobnicate|unknown command "frobnicate"
help frobnicate|unknown command "frobnicate"
identify --port|identify --help
identify --port /dev/null --colour red|identify --help
simulate --chunk many|simulate
ports extra|usage: daz-uvezer-cli ports
zoz encrypt only-one|zoz --help
check|check --help
lint --chip ESP9000 x.json|lint --help
lint --chip ESP32 --chip ESP8266 x.json|--chip is given twice
identify --port a --port b|--port is given twice
upload --port|upload
CASES
run
[ "$code" = 2 ] && [ -z "$out" ] && [[ "$err" == Usage:* ]] || fail "no arguments: $code '$out' '$err'"

# A port that cannot be opened: what to check.
run identify --port "$work/no-such-port" --timeout 0.2
[ "$code" = 1 ] && [[ "$err" == *"no-such-port"*"daz-uvezer-cli ports"* ]] || fail "missing port: $code '$err'"

finish "help of $(wc -w <<<"$commands") commands checked"
