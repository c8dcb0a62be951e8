#!/usr/bin/env bash
# Runs atspi_check.py against the built program: a scratch program folder with the language
# files and an English settings file, a picture to convert, an X server of its own (Xvfb) and
# a D-Bus session, whose accessibility bus the check reads.
# Usage: atspi_test.sh BUILD_DIR SOURCE_DIR. Exits 77 (skipped) without the tools.
set -euo pipefail
build=$1
source=$2
for tool in Xvfb xdotool dbus-run-session; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool missing (scripts/deps.sh)"; exit 77; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "SKIP: python3-pyatspi missing"; exit 77; }

root=$(mktemp -d /tmp/shrinkwell-atspi.XXXXXX)
xvfb=
cleanup() {
  [[ -n "$xvfb" ]] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$root"
}
trap cleanup EXIT

mkdir -p "$root/program" "$root/pictures" "$root/home"
chmod 700 "$root/home"
cp "$build/bin/shrinkwell" "$root/program/"
cp -r "$source/Language" "$root/program/Language"
printf "[Main]\r\nLanguage=english\r\n" >"$root/program/Shrinkwell.ini"
cp "$source/tests/data/jpeg/Canon_40D.jpg" "$root/pictures/photo.jpg"

# The server names its display once it is ready to take clients.
mkfifo "$root/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$root/display" >"$root/xvfb.log" 2>&1 &
xvfb=$!
read -r -t 30 display <"$root/display" || { cat "$root/xvfb.log"; echo "FAIL: Xvfb gave no display"; exit 1; }
export DISPLAY=":$display"

env -u AT_SPI_BUS_ADDRESS -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
  HOME="$root/home" XDG_CONFIG_HOME="$root/home/.config" XDG_RUNTIME_DIR="$root/home" \
  timeout 600 dbus-run-session -- /usr/bin/python3 "$source/tests/accessibility/atspi_check.py" \
  "$root/program/shrinkwell" "$root/pictures/photo.jpg" 2> >(grep -v '^dbus-daemon' >&2)
