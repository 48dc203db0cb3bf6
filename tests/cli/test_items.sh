#!/usr/bin/env bash
# The item commands of daz-uvezer-cli, run as processes on small fixture files.
source "$(dirname "$0")/lib.sh"
data="${DAZ_TEST_DATA:?}/items"

# expect CODE STDOUT ARGS...: exit status and the exact standard output.
expect() {
    local want_code="$1" want_out="$2"
    shift 2
    run "$@"
    [ "$code" = "$want_code" ] || fail "$* exited $code, expected $want_code (stderr: $err)"
    [ "$out" = "$want_out" ] || fail "$* printed '$out', expected '$want_out'"
}

# expect_error CODE ARGS...: exit status, nothing on stdout, a message on stderr.
expect_error() {
    local want_code="$1"
    shift
    run "$@"
    [ "$code" = "$want_code" ] || fail "$* exited $code, expected $want_code"
    [ -z "$out" ] || fail "$* printed '$out' on stdout"
    [ -n "$err" ] || fail "$* gave no message on stderr"
}

# new-item
expect 0 '{"data":"0201050d00c800","name":"Switch","Icon":"71","Min":"0","Max":"100","Unit":"V"}' new-item 2
expect 0 '{"data":"0001050d0b0500","name":"DHT","Icon":"4","Min":"0","Max":"100","Unit":"V"}' new-item 0 --chip ""
expect 0 '{"data":"06242700202119","name":"latching","Icon":"71","Min":"0","Max":"100","Unit":"V"}' new-item 6 --chip ESP32
expect 0 '{"data":"06c8c800c8c8c8","name":"latching","Icon":"71","Min":"0","Max":"100","Unit":"V"}' new-item 6 --chip unknown
expect 0 '{"data":"1001100d000500","name":"Sensor","Icon":"57","Min":"0","Max":"100","Unit":"V","step":"1","vari":"int"}' new-item 16 --chip ESP32C3
for bad in 14 abc ""; do expect_error 2 new-item "$bad"; done
expect_error 2 new-item
expect_error 2 new-item 2 3
expect_error 2 new-item 2 --chip
expect_error 2 new-item 2 --colour red

# check
expect 0 'ok' check "$data/relay_dht.json"
expect 1 'You Use Same Gpios(pin) Try Change!!' check "$data/same_pin.json"
echo '[]' > "$work/empty.json"
expect 1 'No Data For Upload' check "$work/empty.json"
echo '[{"data":"02010"}]' > "$work/odd.json"
expect 1 'Invalid item data at position 1' check "$work/odd.json"

# lint
expect 0 '[]' lint "$data/relay_dht.json"
expect 0 '[]' lint "$work/empty.json" --chip ESP32S3
expect 1 '[{"pin":5,"items":[1,2],"reason":"GPIO 5: output of item 1 (Kitchen) and LED of item 2 (Hall)"}]' \
    lint "$data/pin_faults.json"
expect 1 '[{"pin":13,"items":[1],"reason":"GPIO 13 (SPI flash pin on the ESP32C3): input of item 1 (Switch), but the chip needs it for its flash memory"}]' \
    lint "$data/relay_dht.json" --chip ESP32C3
expect 1 '[{"pin":5,"items":[1,2],"reason":"GPIO 5: output of item 1 (Switch) and output of item 2 (Switch)"},{"pin":13,"items":[1,2],"reason":"GPIO 13: input of item 1 (Switch) and input of item 2 (Switch)"}]' \
    lint "$data/same_pin.json" --chip ESP32
# A list made for the ESP32 on the default ESP8266: a relay on GPIO 26 with its input on 36.
expect 1 '[{"pin":26,"items":[1],"reason":"GPIO 26 does not exist on ESP8266: output of item 1 (Switch)"},{"pin":36,"items":[1],"reason":"GPIO 36 does not exist on ESP8266: input of item 1 (Switch)"}]' \
    lint "$data/esp32_relay.json"
expect 0 '[]' lint "$data/esp32_relay.json" --chip ESP32
# The ESP32-S3 has both pins, as flash pins: their own rule speaks, not a missing pin.
expect 1 '[{"pin":26,"items":[1],"reason":"GPIO 26 (SPI flash pin on the ESP32S3): output of item 1 (Switch), but the chip needs it for its flash memory"},{"pin":36,"items":[1],"reason":"GPIO 36 (octal flash/PSRAM pin on modules that have them on the ESP32S3): input of item 1 (Switch), but the chip needs it for its flash memory"}]' \
    lint "$data/esp32_relay.json" --chip ESP32S3
expect_error 2 lint
expect_error 2 lint "$data/relay_dht.json" --chip ESP9000
expect_error 2 lint "$data/relay_dht.json" --chip
expect_error 2 lint "$data/relay_dht.json" --strict
expect_error 2 lint "$work/no-such-file.json"
expect_error 2 lint "$work/odd.json" "$work/odd.json"

# lint on hostile files: an item whose pins cannot be read is a finding of its own; a list
# with none that can be read, a repeated --chip and a file that is no item list are usage
# errors that say the real reason, without echoing the file's bytes to the terminal.
kitchen='{"data":"0201050d00c800","name":"Kitchen"}'
hall='{"data":"0201040e000500","name":"Hall"}'
printf '[{"data":"zz","name":"Attic"},%s,%s]' "$kitchen" "$hall" > "$work/not_hex.json"
printf '[%s,{"data":"0201040"},{"name":"Bare"},{"data":""}]' "$kitchen" > "$work/unreadable.json"
printf '[{"data":"Zz"},{"data":"020"},{"name":"x"}]' > "$work/none_readable.json"
printf '%.0s[' $(seq 65) > "$work/deep.json"
printf '%.0s]' $(seq 65) >> "$work/deep.json"
printf '[{"data":"02\e[2J' > "$work/escape.json"
mkdir "$work/folder.json"
unreadable() { printf '{"items":[%s],"reason":"item %s: its \\"data\\" %s, so its pins cannot be checked"}' "$@"; }
while IFS='|' read -r want_code want_out want_err args; do
    read -ra words <<<"$args"
    run lint "${words[@]/#@/$work/}"
    [ "$code" = "$want_code" ] && [ "$out" = "$want_out" ] && [[ "$err" == *"$want_err"* ]] && [[ "$err" != *$'\e'* ]] \
        || fail "lint $args: exited $code, printed '$out', said '$err'"
done <<CASES
1|[$(unreadable 1 '1 (Attic)' 'is not hex'),{"pin":5,"items":[2,3],"reason":"GPIO 5: output of item 2 (Kitchen) and LED of item 3 (Hall)"}]||@not_hex.json
1|[$(unreadable 2 2 'is not hex'),{"items":[3],"reason":"item 3 (Bare): it has no \\"data\\", so its pins cannot be checked"},$(unreadable 4 4 'is empty')]||@unreadable.json
2||none_readable.json: no item's pins can be read (item 1: its "data" is not hex)|@none_readable.json
2||--chip is given twice|@not_hex.json --chip ESP32 --chip ESP8266
2||folder.json is a folder, not a file|@folder.json
2||deep.json: nested deeper than 64 levels|@deep.json
2||escape.json: it is not JSON (parse error at line 1|@escape.json
CASES

# device-config
expect 0 '["0201050d00c800","0001040d0b1100"]' device-config "$data/relay_dht.json"
expect 0 '["0201050d00c800","0201050D00C800"]' device-config "$data/same_pin.json"
expect 0 '[]' device-config "$work/empty.json"
expect_error 1 device-config "$work/odd.json"

# widget
relay_dht='{"type":"Automtion","Icon":"5","settings":[{"type":"b","value":true,"id":"0","name":"Notifictions"},{"type":"b","value":true,"id":"1","name":"Alarms"}],"switchs":[{"name":"Switch","type":"bool","acctype":"switch","id":"0","value":"0","icon":"71"}],"sensors":[{"name":"temperature","type":"numerical","Max":"60","Min":"1","Icon":"47","Units":"C","acctype":"sensor","id":"0","value":"35"},{"name":"Humidity","type":"numerical","Max":"100","Min":"0","Icon":"47","Units":"%","acctype":"sensor","id":"1","value":"100"}],"suppurt":["0","1","c"],"name":"Automtion"}'
expect 0 "$relay_dht" widget "$data/relay_dht.json"
expect 0 "${relay_dht/\"Icon\":\"5\"/\"Icon\":\"42\"}" widget "$data/relay_dht.json" --icon 42
expect 0 "$(cat "$data/golden_widget_online.json")" widget "$data/golden_items.json" --name "Salle à manger"
expect 0 "$(cat "$data/golden_widget_file.json")" widget "$data/golden_items.json" --file-variant --name "Salle à manger"
expect 0 "${relay_dht/\"name\":\"Automtion\"/\"name\":\"Kitchen\"}" widget "$data/relay_dht.json" --name Kitchen \
    --items-out "$work/items_out.json"
expected_items='[{"data":"0201050d00c800","name":"Switch","Icon":"71","Min":"0","Max":"100","Unit":"V","idc":"0"},{"data":"0001040d0b1100","name":"DHT","Icon":"4","Min":"0","Max":"100","Unit":"V"}]'
[ "$(cat "$work/items_out.json" 2>/dev/null)" = "$expected_items" ] || fail "--items-out wrote '$(cat "$work/items_out.json" 2>/dev/null)'"
expect_error 1 widget "$data/analog_without_min.json"
expect_error 1 widget "$data/relay_dht.json" --items-out "$work/no/such/folder/items.json"
expect_error 2 widget "$data/relay_dht.json" --name
expect_error 2 widget

# hash
expect 0 "$(cat "$data/golden_widget_online.sha256")" hash "$data/golden_widget_online.json"
: > "$work/nothing"
expect 0 'e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855' hash "$work/nothing"
# widget --out writes exactly the hashed text: hash of the file is the upload's hash.
expect 0 "" widget "$data/golden_items.json" --name "Salle à manger" --out "$work/widget.json"
expect 0 "$(cat "$data/golden_widget_online.sha256")" hash "$work/widget.json"
expect_error 1 widget "$data/golden_items.json" --out "$work/no/such/folder/widget.json"
expect_error 1 hash "$work/missing"
expect_error 2 hash

# unreadable or invalid item files
echo '{"data":"0201050d00c800"}' > "$work/object.json"
for file in "$work/missing.json" "$data/truncated.json" "$data/not_text_member.json" "$work/object.json"; do
    expect_error 1 check "$file"
done
expect_error 1 device-config "$data/truncated.json"
expect_error 1 widget "$work/object.json"
run check "$data/not_text_member.json"
[[ "$err" == *'item 1 member "Icon" is not a text'* ]] || fail "check gave '$err' for a number member"

# help
for cmd in new-item check device-config widget hash; do
    run "$cmd" --help
    [ "$code" = 0 ] && [[ "$out" == Usage:\ daz-uvezer-cli\ "$cmd"* ]] || fail "$cmd --help: $code '$out'"
done

finish "all item command checks passed"
