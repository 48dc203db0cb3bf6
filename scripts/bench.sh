#!/usr/bin/env bash
# Builds a Release build without sanitizers, runs every benchmark and writes their figures as
# a short Markdown table, with the machine and the date, to docs/benchmarks.md.
# Usage: scripts/bench.sh [BUILD_DIR]   (default: build-bench)
# The benchmarks print figures only; nothing here fails on time. Run it on a quiet machine.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
build="${1:-build-bench}"
case "$build" in /*) ;; *) build="$here/$build" ;; esac
out="docs/benchmarks.md"

scripts/install-deps.sh --tests  # the shared registry benchmark starts a PostgreSQL cluster
scripts/build.sh "$build" -DCMAKE_BUILD_TYPE=Release -DDAZ_SANITIZE=OFF -DDAZ_BUILD_TESTS=ON

# The full runs and spans here; ctest runs the same programs short.
export QT_QPA_PLATFORM=offscreen DAZ_BIN_DIR="$build/bin" DAZ_BENCH_FULL=1
export XDG_DATA_HOME="$build/bench-home/data" XDG_RUNTIME_DIR="$build/bench-home/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

results="$(mktemp)"
trap 'rm -f "$results"' EXIT
# One row per figure line: "| benchmark | figure |". A private session bus with an unlocked
# keyring, as a desktop session has, since the program reads its credentials at start.
dbus-run-session -- bash -c '
  echo -n daz-bench-keyring | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1
  for bench in "$DAZ_BIN_DIR"/bench_*; do
    [ -x "$bench" ] || continue
    name="$(basename "$bench")"
    echo "running $name" >&2
    if ! figures="$(cd "$(mktemp -d)" && timeout 900 "$bench")"; then
      figures="did not finish"
    fi
    while IFS= read -r line; do
      [ -n "$line" ] && printf "| %s | %s |\n" "$name" "$line"
    done <<<"$figures"
  done
' >"$results"

cpu="$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n1)"
cores="$(nproc)"
ram="$(awk '/^MemTotal:/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo)"
os="$(. /etc/os-release && echo "$PRETTY_NAME")"
compiler="$(c++ --version | head -n1)"
qt="$(pkg-config --modversion Qt6Core 2>/dev/null || echo unknown)"

mkdir -p docs
{
  echo "Taken $(date -u '+%Y-%m-%d') by \`scripts/bench.sh\`: Release build ($compiler, Qt $qt),"
  echo "offscreen platform, on $cpu, $cores cores, $ram RAM, $os."
  echo
  echo "| Benchmark | Figure |"
  echo "| --- | --- |"
  cat "$results"
} >"$out"
cat "$out"
echo "wrote $out"
