# What every tests/cli/test_*.sh shares; each one starts with
#   source "$(dirname "$0")/lib.sh"
# It gives the built programs ($bin, $cli), a scratch folder ($work) that is removed on exit
# together with every background process recorded in $pids, and the helpers below.
set -euo pipefail

bin="${DAZ_BIN_DIR:?}"
cli="$bin/daz-uvezer-cli"
work="$(mktemp -d)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

# fail MESSAGE: counts a failure and goes on; finish reports the count at the end.
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
# fail_now MESSAGE: stops the test at once.
fail_now() {
    echo "FAIL: $*" >&2
    exit 1
}
# finish SUMMARY: exits non-zero when anything failed, else prints SUMMARY.
finish() {
    if [ "$failures" -ne 0 ]; then
        echo "$failures failure(s)" >&2
        exit 1
    fi
    echo "$1"
}

# The installation's settings come from the user's configuration folder: keep it empty.
private_home() {
    export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
    mkdir -p "$HOME"
}

# run ARGS...: runs the command line program; sets $out, $err and $code without stopping.
run() {
    set +e
    out="$("$cli" "$@" 2>"$work/stderr")"
    code=$?
    set -e
    err="$(cat "$work/stderr")"
}

# run_in DIR ARGS...: run, in folder $work/DIR (made when missing), where the program finds
# and writes its data.json, station log and outbox.
run_in() {
    local dir="$work/$1"
    shift
    mkdir -p "$dir"
    set +e
    out="$(cd "$dir" && "$cli" "$@" 2>"$work/stderr")"
    code=$?
    set -e
    err="$(cat "$work/stderr")"
}

# wait_for TEST-ARGS...: waits up to 10 s until `[ TEST-ARGS ]` holds; false if it never did.
wait_for() {
    local _
    for _ in $(seq 100); do
        [ "$@" ] && return 0
        sleep 0.1
    done
    return 1
}

# start_device NAME ARGS...: a simulated device in the background on a pseudo-terminal
# reachable at $work/NAME.tty; what it prints goes to $work/NAME.out and $work/NAME.err.
start_device() {
    local name="$1"
    shift
    "$cli" simulate --link "$work/$name.tty" "$@" >"$work/$name.out" 2>"$work/$name.err" &
    pids+=($!)
    last_pid=$!
    wait_for -L "$work/$name.tty" || fail_now "simulator $name did not start: $(cat "$work/$name.err")"
}

# wired_device NAME ARGS...: start_device, with every byte on the wire kept in $work/NAME.wire.
wired_device() {
    local name="$1"
    shift
    start_device "$name" --record "$work/$name.wire" "$@"
}
