#!/usr/bin/env bash
# Runs one libFuzzer target for a while over a scratch copy of its seed corpus:
#
#   fuzz/run-target.sh PROGRAM TARGET SECONDS WORK_DIR [LIBFUZZER_OPTIONS...]
#
# TARGET names the corpus (fuzz/corpus/<target>/) and the dictionary. The log and any input that
# crashed, hung, leaked or hit undefined behaviour stay in WORK_DIR. Prints the run's last
# "Done N runs in S seconds" line; exits non-zero, with the error lines, when the target failed.
# scripts/fuzz.sh runs every target this way, and so does ctest in the sanitized clang build.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
program="$1" target="$2" seconds="$3" work="$4"
shift 4

# The JSON readers share one dictionary of syntax and member names.
case "$target" in
    hex | devicekey | itemeditor | terminaltext | stationlog) dict="" ;;
    flasheroutput) dict="$here/dict/flasher.dict" ;;
    *) dict="$here/dict/json.dict" ;;
esac

rm -rf "$work"
mkdir -p "$work/corpus"
cp "$here/corpus/$target/"* "$work/corpus/"
args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
      -artifact_prefix="$work/")
[ -n "$dict" ] && args+=(-dict="$dict")

status=0
ASAN_OPTIONS="detect_leaks=1:abort_on_error=0" LSAN_OPTIONS="" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    "$program" "${args[@]}" "$@" "$work/corpus" >"$work/log" 2>&1 || status=$?

done_line="$(grep -E '^Done [0-9]+ runs in [0-9]+ second' "$work/log" | tail -n 1 || true)"
if [ "$status" -ne 0 ] || [ -z "$done_line" ]; then
    echo "FAILED fuzz_$target (exit $status); the log is $work/log" >&2
    grep -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error)|Test unit written to' "$work/log" >&2 ||
        tail -n 30 "$work/log" >&2
    exit 1
fi
echo "$done_line"
