#!/usr/bin/env bash
# daz-uvezer --demo VIEW --screenshot FILE stages the production line's pictures through the
# real line on simulated boards: what each picture shows is in the station log of the folder
# it ran in, one line per ended pass.
source "$(dirname "$0")/lib.sh"
program="$bin/daz-uvezer"
private_home

# demo VIEW: runs the view's picture in a folder of its own.
demo() {
    local folder="$work/$1"
    mkdir -p "$folder"
    if ! (cd "$folder" && "$program" --demo "$1" --screenshot "$folder/shot.png" 2>"$folder/err"); then
        fail "--demo $1 failed: $(cat "$folder/err")"
    fi
    [ "$(od -An -tx1 -N8 "$folder/shot.png" 2>/dev/null | tr -d ' \n')" = "89504e470d0a1a0a" ] \
        || fail "--demo $1 wrote no PNG picture"
}

# logged VIEW COUNT TEXT: the station log of VIEW's run has COUNT lines holding TEXT.
logged() {
    local found
    found="$(grep -cF -- "$3" "$work/$1/station-log.csv" 2>/dev/null || true)"
    [ "${found:-0}" -eq "$2" ] || fail "--demo $1: ${found:-0} line(s) with '$3' in the station log, not $2"
}

demo productionline
logged productionline 4 ",done,done,"
logged productionline 1 ',/dev/ttyUSB9,,,identifying,failed,Board removed while identifying: not configured;'

# The second of four boards is pulled while it restarts after its flasher.
demo linepulled
logged linepulled 3 ",done,done,"
logged linepulled 1 ',,,restarting,failed,"Board removed while restarting: flashed, not configured;'

# Flash firmware ticked and no flasher: nothing starts.
demo lineblocked
logged lineblocked 0 ",/dev/"

# The flasher cannot reach the third board, which is not in download mode.
demo linereason
logged linereason 2 ",done,done,"
logged linereason 1 ',,,flashing,failed,"The firmware flasher ended with an error: A fatal error occurred: Failed to connect to ESP32: Wrong boot mode detected'

# A shift of 72 passes in the log, 64 of them done, and three boards done on the line now.
demo lineyield
logged lineyield 67 ",done,done,"
logged lineyield 3 ",/dev/pts/"

finish "the production line's pictures: a batch, a pulled board, a refused start, a long reason, a shift's yield"
