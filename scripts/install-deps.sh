#!/usr/bin/env bash
# Installs the Debian packages the build and the program need; with --tests also those
# only the tests need (a PostgreSQL server for the shared registry's tests).
# Idempotent: packages already present are left alone; sudo only when not root.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-dev lld
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  qt6-qmllint-plugins qt6-serialport-dev qt6-svg-dev qt6-qpa-plugins
  qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript
  qml6-module-qtcore qml6-module-qtquick qml6-module-qtquick-window
  qml6-module-qtquick-templates qml6-module-qtquick-controls
  qml6-module-qtquick-layouts qml6-module-qtquick-dialogs qml6-module-qtquick-shapes
  qml6-module-qttest qml6-module-qt-labs-settings qml6-module-qt-labs-folderlistmodel
  qtkeychain-qt6-dev nlohmann-json3-dev libssl-dev openssl libgtest-dev
  xvfb xauth libgl1-mesa-dri libegl-mesa0 libglx-mesa0 fontconfig fonts-dejavu-core
  socat dbus dbus-x11 gnome-keyring libsecret-tools woff2 librsvg2-bin
  dpkg-dev desktop-file-utils qt6-gtk-platformtheme libpq-dev
)
# The tests start their own throw-away cluster with this server's initdb.
TEST_PACKAGES=(postgresql-15 postgresql-client-15)
if [ "${1:-}" = "--tests" ]; then
  PACKAGES+=("${TEST_PACKAGES[@]}")
fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Installing: ${missing[*]}"
# The server package would make and start a cluster of its own, which nothing here uses.
if [[ " ${missing[*]} " == *" postgresql-15 "* ]]; then
  $SUDO mkdir -p /etc/postgresql-common/createcluster.d
  echo "create_main_cluster = false" | $SUDO tee /etc/postgresql-common/createcluster.d/daz-uvezer-no-cluster.conf >/dev/null
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
