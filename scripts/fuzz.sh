#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer, UndefinedBehaviorSanitizer) and runs
# each one for a while over a scratch copy of its seed corpus.
#
#   scripts/fuzz.sh [--grow-corpus] [SECONDS] [TARGET...]
#
# SECONDS per target, 60 by default; TARGET names such as "items" or "fuzz_items", all of
# them by default. --grow-corpus merges the inputs that reached new code into the checked-in
# seeds (fuzz/corpus/<target>/) afterwards; without it the checked-in corpus is only read.
# DAZ_FUZZ_BUILD sets the build folder (build-fuzz); DAZ_FUZZ_ARGS adds libFuzzer options,
# e.g. DAZ_FUZZ_ARGS="-max_len=65536". Prints seconds and executions per target and exits
# non-zero when any target finds a crash, a hang, undefined behaviour or a leak; the input
# that did it is kept in <build>/fuzz-work/<target>/.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

grow=0
if [ "${1:-}" = "--grow-corpus" ]; then
    grow=1
    shift
fi
seconds=60
if [[ "${1:-}" =~ ^[0-9]+$ ]]; then
    seconds="$1"
    shift
fi
build="${DAZ_FUZZ_BUILD:-$here/build-fuzz}"
case "$build" in /*) ;; *) build="$here/$build" ;; esac

targets=()
if [ $# -eq 0 ]; then
    for src in "$here"/fuzz/fuzz_*.cpp; do
        name="$(basename "$src" .cpp)"
        targets+=("${name#fuzz_}")
    done
else
    for t in "$@"; do
        targets+=("${t#fuzz_}")
    done
fi
for t in "${targets[@]}"; do
    if [ ! -f "$here/fuzz/fuzz_$t.cpp" ]; then
        echo "fuzz.sh: no target '$t' (fuzz/fuzz_$t.cpp)" >&2
        exit 2
    fi
done

# Release speed with debug lines and assertions kept (no NDEBUG): the JSON library's
# assertions catch misuse that would otherwise go unnoticed.
cmake -S "$here" -B "$build" -G Ninja -DDAZ_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g" >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target "${targets[@]/#/fuzz_}"

# The JSON readers share one dictionary of syntax and member names.
dictionary_of() {
    case "$1" in
        hex | devicekey | itemeditor) ;;
        flasheroutput) echo "$here/fuzz/dict/flasher.dict" ;;
        *) echo "$here/fuzz/dict/json.dict" ;;
    esac
}

failed=0
report=()
for t in "${targets[@]}"; do
    work="$build/fuzz-work/$t"
    rm -rf "$work"
    mkdir -p "$work/corpus"
    cp "$here/fuzz/corpus/$t/"* "$work/corpus/"
    args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
          -artifact_prefix="$work/")
    dict="$(dictionary_of "$t")"
    [ -n "$dict" ] && args+=(-dict="$dict")
    # shellcheck disable=SC2206
    args+=(${DAZ_FUZZ_ARGS:-})

    echo "== fuzz_$t: ${seconds}s"
    status=0
    ASAN_OPTIONS="detect_leaks=1:abort_on_error=0" LSAN_OPTIONS="" \
        UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
        "$build/bin/fuzz_$t" "${args[@]}" "$work/corpus" >"$work/log" 2>&1 || status=$?

    done_line="$(grep -E '^Done [0-9]+ runs in [0-9]+ second' "$work/log" | tail -n 1 || true)"
    runs="$(sed -E 's/^Done ([0-9]+) runs in ([0-9]+) second.*/\1/' <<<"$done_line")"
    secs="$(sed -E 's/^Done ([0-9]+) runs in ([0-9]+) second.*/\2/' <<<"$done_line")"
    inputs="$(find "$work/corpus" -type f | wc -l)"
    if [ "$status" -ne 0 ] || [ -z "$done_line" ]; then
        failed=1
        echo "FAILED fuzz_$t (exit $status); the log is $work/log" >&2
        grep -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error)|Test unit written to' "$work/log" >&2 || tail -n 30 "$work/log" >&2
        report+=("$(printf '%-16s %8s %12s %8s  %s' "$t" "${secs:--}" "${runs:--}" "$inputs" FAILED)")
        continue
    fi
    report+=("$(printf '%-16s %8s %12s %8s  %s' "$t" "$secs" "$runs" "$inputs" ok)")
    if [ "$grow" = 1 ]; then
        "$build/bin/fuzz_$t" -merge=1 "$here/fuzz/corpus/$t" "$work/corpus" >"$work/merge.log" 2>&1
    fi
done

echo
printf '%-16s %8s %12s %8s  %s\n' target seconds executions inputs result
printf '%s\n' "${report[@]}"
exit "$failed"
