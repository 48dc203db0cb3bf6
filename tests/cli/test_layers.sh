#!/usr/bin/env bash
# The layers include only downwards: core, then platform and simulator, then the engine, then
# the view, then the programs. The engine and the command-line program stay off the graphics
# stack, so a headless station runs without one.
source "$(dirname "$0")/lib.sh"
src="$(cd "$(dirname "$0")/../../src" && pwd)"

# The folders each layer's files may include from (its own and the layers under it).
declare -A allowed=(
    [driver]="driver"
    [platform]="driver platform"
    [simulator]="driver simulator"
    [engine]="driver platform simulator app/state app/station"
    [view]="driver platform simulator app/state app/station app/views app/palettes app/screenshots"
)
declare -A folders=(
    [driver]="driver" [platform]="platform" [simulator]="simulator"
    [engine]="app/state app/station" [view]="app/views app/palettes app/screenshots"
)

# Where a quoted include lives: the folder of the one source header with that name.
declare -A home=()
while IFS= read -r header; do
    home[$(basename "$header")]="$(dirname "${header#"$src"/}")"
done < <(find "$src" -name '*.h')

for layer in "${!folders[@]}"; do
    for folder in ${folders[$layer]}; do
        for file in "$src/$folder"/*.h "$src/$folder"/*.cpp; do
            [ -e "$file" ] || continue
            while IFS= read -r included; do
                where="${home[$included]:-}"
                [ -n "$where" ] || continue  # generated or outside the sources
                case " ${allowed[$layer]} " in
                    *" $where "*) ;;
                    *) fail "${file#"$src"/} ($layer) includes $where/$included" ;;
                esac
            done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
        done
    done
done

# No Qt Gui, Qml or Quick header in the core, the adapters or the engine.
graphics='^#include <(QtGui|QtQml|QtQuick|QtQmlIntegration|QGui|QQml|QQuick|QJS|QWindow|QColor|QFont|QImage|QPixmap|QIcon|QPainter)'
for folder in driver platform simulator app/state app/station; do
    if hits="$(grep -rEn "$graphics" "$src/$folder")"; then
        fail "graphics headers below the view: $hits"
    fi
done

# The command-line program needs no graphics library.
needed="$(readelf -d "$cli" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')"
for lib in libQt6Gui libQt6Qml libQt6QmlModels libQt6Quick libQt6QuickControls2 libQt6OpenGL libGL libOpenGL libEGL; do
    if grep -q "^$lib\." <<<"$needed"; then
        fail "daz-uvezer-cli needs $lib"
    fi
done

finish "layers include downwards; the engine and daz-uvezer-cli are off the graphics stack"
