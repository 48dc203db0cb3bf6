#!/usr/bin/env bash
# The Debian package: cpack builds it from this build folder, dpkg -x unpacks it into a
# scratch root, and both programs run from there. Every QML module the program loads, and
# the SVG image plugin, must come from a package the .deb depends on.
source "$(dirname "$0")/lib.sh"
build="$(cd "$bin/.." && pwd)"
started=$SECONDS

# zstd only because it packs fastest; the compression changes nothing that is checked here.
(cd "$build" && cpack -G DEB -B "$work/out" -D CPACK_DEBIAN_COMPRESSION_TYPE=zstd >"$work/cpack.log" 2>&1) \
    || { cat "$work/cpack.log" >&2; fail_now "cpack"; }
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail_now "cpack made no single .deb: ${debs[*]}"
deb="${debs[0]}"
packed=$SECONDS

root="$work/root"
dpkg -x "$deb" "$root"
for file in usr/bin/daz-uvezer usr/bin/daz-uvezer-cli \
    usr/share/icons/hicolor/256x256/apps/daz-uvezer.png usr/share/icons/hicolor/scalable/apps/daz-uvezer.svg \
    usr/share/daz-uvezer/assets/LICENSE.txt usr/share/daz-uvezer/assets/1.png \
    usr/share/daz-uvezer/assets/toolbar/fire.svg usr/share/daz-uvezer/fonts/Acme-Regular.ttf \
    usr/share/daz-uvezer/fonts/Acme-Regular-OFL.txt usr/share/doc/daz-uvezer/README.md; do
    [ -s "$root/$file" ] || fail_now "the package has no $file"
done
desktop="$root/usr/share/applications/daz-uvezer.desktop"
[ -f "$desktop" ] || fail_now "the package has no .desktop file"
for line in '[Desktop Entry]' 'Type=Application' 'Name=DAZ Uvezer' 'Exec=daz-uvezer' 'Icon=daz-uvezer' \
    'Terminal=false' 'Categories=Development;Electronics;'; do
    grep -qxF "$line" "$desktop" || fail_now "the .desktop file lacks $line"
done
desktop-file-validate "$desktop" >"$work/desktop.log" 2>&1 || fail_now "invalid .desktop file: $(cat "$work/desktop.log")"
# Both link only the system's shared libraries: no search path of their own, none into the build tree.
for program in daz-uvezer daz-uvezer-cli; do
    ! readelf -d "$root/usr/bin/$program" | grep -qE 'RPATH|RUNPATH' || fail_now "$program keeps a library search path"
done

# Depends: the QML modules the views import, and whatever dpkg-shlibdeps found.
depends="$(dpkg-deb -f "$deb" Depends)"
[ -n "$depends" ] || fail_now "no Depends line"
names="$(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*)//; s/ //g' | sort -u)"
for package in qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates \
    qml6-module-qtquick-layouts qml6-module-qtquick-dialogs qml6-module-qtquick-window \
    qml6-module-qtqml-workerscript libqt6quick6 libqt6serialport6 libqt6keychain1; do
    grep -qx "$package" <<<"$names" || fail_now "Depends lacks $package: $depends"
done
dpkg-deb -f "$deb" Recommends | grep -qw gnome-keyring || fail_now "gnome-keyring is not recommended"
dpkg-deb -f "$deb" Recommends | grep -qw qt6-gtk-platformtheme || fail_now "the GTK platform theme is not recommended"

# Both programs from the unpacked root, away from the build tree and with a private home,
# so the user's saved work is never read or written.
home="$work/home"
mkdir -p "$home"
cd "$work"
version="$("$root/usr/bin/daz-uvezer-cli" --version)" || fail_now "daz-uvezer-cli --version"
[[ "$version" =~ ^daz-uvezer-cli\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail_now "version printed: $version"
HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    QT_QPA_PLATFORM=offscreen QML_IMPORT_TRACE=1 LD_DEBUG=files LD_DEBUG_OUTPUT="$work/ld" \
    "$root/usr/bin/daz-uvezer" --screenshot "$work/shot.png" >/dev/null 2>"$work/screenshot.err" \
    || { cat "$work/screenshot.err" >&2; fail_now "daz-uvezer --screenshot"; }
[ "$(od -An -tx1 -N8 "$work/shot.png" | tr -d ' \n')" = "89504e470d0a1a0a" ] || fail_now "no PNG written"

# The QML modules (their qmldir files and plugins) and the SVG image plugin that were loaded:
# each must belong to a package the .deb depends on (a module from the build tree belongs to
# none and fails). Other image plugins Qt loads only because they are installed.
{
    sed -n 's/.*calling init: //p' "$work"/ld.* | grep -E '/qt6/qml/|/imageformats/libqsvg\.so$' || true
    grep -o '"/[^"]*/qmldir"' "$work/screenshot.err" | tr -d '"' || true
} | sort -u >"$work/loaded.txt"
grep -q '/qt6/qml/QtQuick/Controls/Material/' "$work/loaded.txt" || fail_now "no Material style loaded: $(cat "$work/loaded.txt")"
grep -q '/libqsvg\.so$' "$work/loaded.txt" || fail_now "the SVG toolbar images did not load the SVG plugin"
owners="$(xargs -r dpkg -S <"$work/loaded.txt" 2>"$work/dpkg.err")" \
    || fail_now "loaded from outside any package: $(cat "$work/dpkg.err")"
for owner in $(sed 's/: .*//; s/:[a-z0-9]*//g; s/,/ /g' <<<"$owners" | tr ' ' '\n' | sort -u); do
    grep -qx "$owner" <<<"$names" || fail_now "$owner (loaded at run time) is not in Depends: $depends"
done

echo "package $(basename "$deb"): cpack $((packed - started)) s, whole test $((SECONDS - started)) s"
echo "Depends: $depends"
