#!/bin/sh
# A stand-in for the firmware flasher "ved.oza": copied into a test's working directory under
# that name. It records its arguments in args/PORTNAME (PORTNAME: the port's file name),
# writes progress lines of both formats the flasher has (the older "(42 %)" ones ended in CR,
# the newer bar with bytes) over about a second, then the reset line.
# Files beside it change what it does for one port:
#   fail-PORTNAME    stop half way with a fatal error and exit status 2
#   unplug-PORTNAME  holds a process id: that process (the board's simulator) is ended half way
#   noreset-PORTNAME end well without the reset line
here=$(dirname "$0")
port=""
previous=""
for arg in "$@"; do
    [ "$previous" = "-port" ] && port="$arg"
    previous="$arg"
done
name=$(basename "$port")
mkdir -p "$here/args"
printf '%s\n' "$@" > "$here/args/$name"
echo "esptool.py v4.5 (stand-in)"
echo "Serial port $port"
for percent in 0 12 25 37 50; do
    printf 'Writing at 0x000%02x000... (%d %%)\r' "$percent" "$percent"
    sleep 0.1
done
printf '\n'
if [ -e "$here/fail-$name" ]; then
    echo "A fatal error occurred: Failed to write to target RAM (result was 01070000)"
    exit 2
fi
if [ -e "$here/unplug-$name" ]; then
    kill "$(cat "$here/unplug-$name")"
fi
for bytes in 327680 409600 491520 579918; do
    printf 'Writing at 0x%08x [%-30s] %s%% %d/579918 bytes... \r' "$bytes" "==>" \
        "$(awk -v b="$bytes" 'BEGIN { printf "%.1f", b * 100 / 579918 }')" "$bytes"
    sleep 0.1
done
printf '\nWrote 579918 bytes at 0x00010000 in 1.0 seconds\n'
[ -e "$here/noreset-$name" ] && exit 0
echo "Leaving..."
echo "Hard resetting via RTS pin..."
