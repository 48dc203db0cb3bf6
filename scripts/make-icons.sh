#!/usr/bin/env bash
# Regenerates the packaged images under assets/ from the Material Design Icons SVG set
# (npm @mdi/svg, Apache-2.0): the 128 images of the icon table in the program's orange,
# the grey placeholder for an unknown icon index, and the toolbar SVGs (tinted at run time).
# Needs npm and rsvg-convert (librsvg2-bin). Usage: scripts/make-icons.sh
set -euo pipefail
cd "$(dirname "$0")/.."

MDI_VERSION=7.4.47
ORANGE='#E05708'
GREY='#9E9E9E'
SIZE=96

# Icon table entry, then the mdi image drawn for it. Entry k is written as assets/(k+1).png,
# except entry 3, the energy meter, which is assets/4123.png.
ICON_TABLE='
0 lightbulb
1 lightbulb-outline
2 battery
3 meter-electric
4 devices
5 home-automation
6 power-socket-eu
7 power-socket-us
8 power-plug
9 light-switch
10 ceiling-light
11 floor-lamp
12 desk-lamp
13 lamp
14 wall-sconce
15 chandelier
16 led-strip
17 string-lights
18 fan
19 ceiling-fan
20 air-conditioner
21 air-purifier
22 radiator
23 heating-coil
24 water-boiler
25 water-pump
26 water
27 water-percent
28 sprinkler
29 pool
30 shower-head
31 washing-machine
32 dishwasher
33 fridge
34 stove
35 microwave
36 coffee-maker
37 kettle
38 television
39 speaker
40 router-wireless
41 wifi
42 garage
43 garage-open
44 gate
45 door
46 window-closed-variant
47 thermometer
48 blinds
49 curtains
50 window-shutter
51 lock
52 lock-open
53 cctv
54 doorbell
55 motion-sensor
56 smoke-detector
57 door-open
58 alarm-light
59 bell-ring
60 remote
61 gauge
62 flash
63 solar-power
64 home-lightning-bolt
65 transmission-tower
66 toggle-switch
67 thermostat
68 snowflake
69 fire
70 palette
71 lightbulb-on
72 track-light
73 outdoor-lamp
74 coach-lamp
75 spotlight-beam
76 vanity-light
77 lightbulb-group
78 sine-wave
79 led-strip-variant
80 solar-panel
81 wind-turbine
82 battery-charging
83 ev-station
84 car-battery
85 current-ac
86 current-dc
87 lightning-bolt
88 sun-thermometer
89 weather-sunny
90 weather-night
91 weather-rainy
92 weather-windy
93 home-thermometer
94 home-percent
95 molecule-co2
96 air-filter
97 leak
98 valve
99 pipe-valve
100 gas-cylinder
101 fire-extinguisher
102 shield-home
103 camera
104 doorbell-video
105 radar
106 remote-tv
107 cast
108 bluetooth
109 alarm-panel
110 access-point
111 chip
112 memory
113 timer-outline
114 clock-outline
115 calendar-clock
116 robot-vacuum
117 mower
118 greenhouse
119 flower
120 fishbowl
121 bed
122 sofa
123 desk
124 stairs
125 elevator
126 home
127 office-building
'

# Toolbar and Upload button images, and the small icons of the item list, the pin editor and
# the presentation dialogs, copied as they are; the view tints them.
TOOLBAR_ICONS='broom plus-circle content-save download widgets widgets-outline folder-multiple menu fire
code-tags plus minus-circle-outline delete'

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
npm install --prefix "$work" --no-save --no-audit --no-fund --silent "@mdi/svg@$MDI_VERSION" >/dev/null
svgdir="$work/node_modules/@mdi/svg/svg"

# Draws one mdi image as a SIZE x SIZE PNG filled with the given colour.
render() {
    local name="$1" colour="$2" out="$3"
    [ -f "$svgdir/$name.svg" ] || { echo "no mdi image named $name" >&2; exit 1; }
    sed "s|<svg |<svg fill=\"$colour\" |" "$svgdir/$name.svg" >"$work/tinted.svg"
    rsvg-convert -w "$SIZE" -h "$SIZE" -o "$out" "$work/tinted.svg"
}

rm -f assets/*.png
rm -rf assets/toolbar
mkdir -p assets/toolbar
count=0
while read -r entry name; do
    [ -n "$entry" ] || continue
    if [ "$entry" -eq 3 ]; then number=4123; else number=$((entry + 1)); fi
    render "$name" "$ORANGE" "assets/$number.png"
    count=$((count + 1))
done <<<"$ICON_TABLE"
[ "$count" -eq 128 ] || { echo "the icon table needs 128 entries, has $count" >&2; exit 1; }

render image-off-outline "$GREY" assets/placeholder.png
for name in $TOOLBAR_ICONS; do
    cp "$svgdir/$name.svg" "assets/toolbar/$name.svg"
done

{
    cat "$work/node_modules/@mdi/svg/LICENSE"
    echo
    echo "The images in this folder are Material Design Icons from the npm package @mdi/svg"
    echo "$MDI_VERSION, redistributed under the Apache License 2.0 below; the PNG files are"
    echo "the SVG images rendered in colour."
    echo
    cat /usr/share/common-licenses/Apache-2.0
} >assets/LICENSE.txt
echo "wrote $count table images, the placeholder and $(wc -w <<<"$TOOLBAR_ICONS") toolbar images"
