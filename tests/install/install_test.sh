#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR, checks the tree and the desktop files, runs the
# installed program unattended as an ordinary user (settings then go to the XDG folder), and
# builds the Debian package.  Usage: install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
id=org.shrinkwell.Shrinkwell

root=$(mktemp -d /tmp/shrinkwell-install.XXXXXX)
trap 'rm -rf "$root"' EXIT
chmod 755 "$root"
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$root/dest" cmake --install "$build" --prefix /usr >/dev/null
usr="$root/dest/usr"

# The tree.
for f in lib/shrinkwell/shrinkwell lib/shrinkwell/shrinkwell-heif-decoder \
         lib/shrinkwell/Language/{english,german,french,spanish}.lng \
         lib/shrinkwell/Language/{italian,dutch,polish,portuguese_brazil}.lng \
         share/applications/$id.desktop \
         share/metainfo/$id.metainfo.xml share/mime/packages/$id.xml \
         share/icons/hicolor/scalable/apps/$id.svg; do
  [[ -f "$usr/$f" ]] || fail "missing $f"
done
for size in 16 24 32 48 64 128 256 512; do
  icon="$usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
  [[ -f "$icon" ]] || fail "missing icon $size"
  # PNG header: width and height as 32-bit big-endian numbers at offsets 16 and 20.
  [[ $(od -An -tu1 -j16 -N8 "$icon" | tr -s ' ') == " 0 0 $((size / 256)) $((size % 256)) 0 0 $((size / 256)) $((size % 256))" ]] ||
    fail "icon $size has another size"
done
[[ -x "$usr/lib/shrinkwell/shrinkwell" ]] || fail "the program is not executable"
[[ -L "$usr/bin/shrinkwell" ]] || fail "bin/shrinkwell is not a link"
[[ $(readlink "$usr/bin/shrinkwell") == ../lib/shrinkwell/shrinkwell ]] || fail "bin/shrinkwell points elsewhere"
grep -q '^<svg' "$usr/share/icons/hicolor/scalable/apps/$id.svg" || fail "the SVG icon is no SVG"

# The desktop entry and the metainfo, as the distributions check them.
desktop-file-validate "$usr/share/applications/$id.desktop"
appstreamcli validate --no-net --no-color "$usr/share/metainfo/$id.metainfo.xml"
grep -q '^Exec=shrinkwell %F$' "$usr/share/applications/$id.desktop" || fail "Exec without %F"
# The program's languages, in the desktop entry and in the metainfo.
for lang in de fr es it nl pl pt_BR; do
  grep -q "^Comment\[$lang\]=" "$usr/share/applications/$id.desktop" || fail "no comment for $lang"
  grep -q "^GenericName\[$lang\]=" "$usr/share/applications/$id.desktop" || fail "no name for $lang"
  grep -q "<summary xml:lang=\"$lang\">" "$usr/share/metainfo/$id.metainfo.xml" || fail "no summary for $lang"
  grep -q "<p xml:lang=\"$lang\">" "$usr/share/metainfo/$id.metainfo.xml" || fail "no description for $lang"
done

# The installed program, run by a user who may not write its folder. A starting settings
# file in the program folder is copied to the user's folder and used from there.
work="$root/work"
mkdir -p "$work/config"
cp "$source/bench/data/photos/Bridge_by_Sander_Klootwijk.jpg" "$work/photo.jpg"
# A HEIC picture too: decoded by the decoder program installed beside the executable.
cp "$source/tests/data/heif/marker.heic" "$work/marker.heic"
program_folder="$usr/lib/shrinkwell"
printf "[Main]\r\nLanguage=english\r\nResize=1\r\nResizeWidth=1024\r\nResizeHeight=768\r\nReduce=1\r\nReduceToKB=60\r\n" >"$program_folder/Shrinkwell.ini"
run_as=()
if [[ $(id -u) -eq 0 ]]; then
  chown -R nobody:nogroup "$work"
  run_as=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
else
  chmod a-w "$program_folder" "$program_folder/Shrinkwell.ini"
  trap 'chmod -R u+w "$root"; rm -rf "$root"' EXIT
fi
set +e
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$work" XDG_CONFIG_HOME="$work/config" \
  "${run_as[@]}" "$usr/bin/shrinkwell" /Auto=1 "$work/photo.jpg" "$work/marker.heic" 2>"$root/stderr"
status=$?
set -e
cat "$root/stderr" >&2
[[ $status -eq 0 ]] || fail "the unattended run ended with status $status"
[[ -f "$work/comp_photo.jpg" ]] || fail "no output picture"
[[ -f "$work/comp_marker.jpg" ]] || fail "no output picture from the HEIC file"
(( $(stat -c %s "$work/comp_photo.jpg") <= 60 * 1024 )) || fail "the seeded settings were not used"
[[ -f "$work/config/shrinkwell/Shrinkwell.ini" ]] || fail "no settings in the XDG folder"
grep -q '^Setting=Shrinkwell.ini' "$work/config/shrinkwell/Shrinkwell.ini" || fail "the settings file in force not recorded there"
! grep -qi 'cannot write' "$root/stderr" || fail "settings writes failed"
grep -q 'Reduce=1' "$program_folder/Shrinkwell.ini"
! grep -q 'Destination' "$program_folder/Shrinkwell.ini" || fail "the program folder's file changed"

# The Debian package.
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$root/package" >/dev/null
deb=$(ls "$root"/package/shrinkwell_*.deb)
contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/shrinkwell ./usr/lib/shrinkwell/shrinkwell ./usr/lib/shrinkwell/shrinkwell-heif-decoder \
         ./usr/lib/shrinkwell/Language/german.lng ./usr/lib/shrinkwell/Language/polish.lng \
         ./usr/share/applications/$id.desktop; do
  grep -q " $f" <<<"$contents" || fail "the package lacks $f"
done
dpkg-deb -f "$deb" Depends | grep -q 'libqt6widgets6' || fail "the package does not depend on Qt"
dpkg-deb -f "$deb" Depends | grep -q 'qt6-translations-l10n' || fail "the package does not bring Qt's translations"
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"
echo "PASS"
