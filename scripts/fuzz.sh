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

failed=0
report=()
for t in "${targets[@]}"; do
    work="$build/fuzz-work/$t"
    echo "== fuzz_$t: ${seconds}s"
    # shellcheck disable=SC2086
    if done_line="$("$here/fuzz/run-target.sh" "$build/bin/fuzz_$t" "$t" "$seconds" "$work" ${DAZ_FUZZ_ARGS:-})"; then
        result=ok
    else
        result=FAILED
        failed=1
    fi
    runs="$(sed -E 's/^Done ([0-9]+) runs in ([0-9]+) second.*/\1/' <<<"$done_line")"
    secs="$(sed -E 's/^Done ([0-9]+) runs in ([0-9]+) second.*/\2/' <<<"$done_line")"
    inputs="$(find "$work/corpus" -type f | wc -l)"
    report+=("$(printf '%-16s %8s %12s %8s  %s' "$t" "${secs:--}" "${runs:--}" "$inputs" "$result")")
    if [ "$result" = ok ] && [ "$grow" = 1 ]; then
        "$build/bin/fuzz_$t" -merge=1 "$here/fuzz/corpus/$t" "$work/corpus" >"$work/merge.log" 2>&1
    fi
done

echo
printf '%-16s %8s %12s %8s  %s\n' target seconds executions inputs result
printf '%s\n' "${report[@]}"
exit "$failed"
