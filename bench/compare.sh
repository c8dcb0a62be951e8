#!/usr/bin/env bash
# Side by side on real photos: our unattended run against ImageMagick with jpeg:extent, and
# with its shrink-on-load hint jpeg:size added; fit 1600 x 1600, at most 300 KB, EXIF kept.
# Photos of 12 to 20 megapixels come from Debian's wallpaper packages (free licences), fetched
# with apt-get download into bench/data/wallpapers (not committed). Also the 96-megapixel
# memory case against vipsthumbnail. Usage: bench/compare.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
data=bench/data/wallpapers
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

need=()
command -v convert >/dev/null || need+=(imagemagick)
command -v vipsthumbnail >/dev/null || need+=(libvips-tools)
[ -x /usr/bin/time ] || need+=(time)
if [ ${#need[@]} -gt 0 ]; then apt-get install -y "${need[@]}" >/dev/null; fi

mkdir -p "$data"
for p in lomiri-wallpapers lomiri-wallpapers-16.04 ukui-wallpapers mate-backgrounds \
         plasma-workspace-wallpapers; do
  ls "$data"/${p}_*.deb >/dev/null 2>&1 || (cd "$data" && apt-get download "$p" >/dev/null)
  [ -d "$data/x" ] && [ -e "$data/x/.$p" ] || { dpkg -x "$data"/${p}_*.deb "$data/x"; touch "$data/x/.$p"; }
done

# Photos of 12 to 21 megapixels, by their frame header.
mapfile -t photos < <(find "$data/x" -iname '*.jpg' -size +1M -print0 | xargs -0 identify -format '%w %h %i\n' 2>/dev/null |
  awk '{ mp = $1 * $2 / 1e6; if (mp >= 12 && mp <= 21) print $3 }' | sort | head -12)
echo "photos: ${#photos[@]}"
for f in "${photos[@]}"; do identify -format '  %wx%h %[interlace] %i\n' "$f"; done

# Our program folder, with the settings of the run.
prog=$work/prog
mkdir -p "$prog/out"
cp "$build/bin/shrinkwell" "$prog/"
cp -r "$build/bin/Language" "$prog/"
printf '[Main]\nLanguage=english\nResize=1\nResizeWidth=1600\nResizeHeight=1600\nReduce=1\nReduceToKB=300\nExif=1\n[Destination]\nDirSource=0\nDirFixed=1\nDestDir=%s/out\nNamePrefix=0\nNameCounter=1\nNumberName=photo_##\nStartCounting=1\n' "$prog" > "$prog/Shrinkwell.ini"

measure() {  # label, command...: wall seconds, cores busy, peak MB
  local label=$1; shift
  /usr/bin/time -f "%e %U %S %M" -o "$work/t" "$@" >/dev/null 2>"$work/err" || { echo "($label: exit status $?; $(tail -c 300 "$work/err" | tr "\n" " "))"; }
  read -r wall user sys kb < "$work/t"
  awk -v l="$label" -v w="$wall" -v u="$user" -v s="$sys" -v k="$kb" \
    'BEGIN { printf "%-28s %7.2f s  %4.2f cores  %6.0f MB peak\n", l, w, (u + s) / w, k / 1024 }'
  echo "$wall" > "$work/last"
}

echo "load before the runs: $(cut -d' ' -f1-3 /proc/loadavg) (other work on the machine slows every run)"
echo
QT_QPA_PLATFORM=offscreen measure "shrinkwell /Auto=1" "$prog/shrinkwell" /Auto=1 "${photos[@]}"
ours=$(cat "$work/last")
im_run() {
  mkdir -p "$work/im"
  local i=0
  for f in "${photos[@]}"; do
    i=$((i + 1))
    if [ "$1" = hint ]; then
      size=$(identify -format '%w %h' "$f" | awk '{ s = 1600 / ($1 > $2 ? $1 : $2); printf "%dx%d", $1 * s, $2 * s }')
      convert -define jpeg:size="$size" "$f" -filter Lanczos -resize 1600x1600 -define jpeg:extent=300KB "$work/im/$i.jpg"
    else
      convert "$f" -filter Lanczos -resize 1600x1600 -define jpeg:extent=300KB "$work/im/$i.jpg"
    fi
  done
}
export -f im_run; export work
measure "convert jpeg:extent" bash -c "photos=(\"\$@\"); $(declare -f im_run); im_run plain" _ "${photos[@]}"
im=$(cat "$work/last")
measure "convert jpeg:extent+size" bash -c "photos=(\"\$@\"); $(declare -f im_run); im_run hint" _ "${photos[@]}"
imh=$(cat "$work/last")
awk -v o="$ours" -v a="$im" -v b="$imh" 'BEGIN { printf "ratio: %.2fx faster than jpeg:extent, %.2fx faster than jpeg:extent+size\n", a / o, b / o }'

echo "outputs (KB, quality from our run):"
for f in "$prog"/out/*.jpg; do
  printf "  %-16s %8d bytes  q%s\n" "$(basename "$f")" "$(stat -c %s "$f")" "$(identify -format %Q "$f")"
done

# Per photo: the time split of one job, the size search against one encode, quality and SSIM
# against the path without shrink on load, a preview click against the job alone.
if [ -x "$build/bin/job_report" ]; then
  echo
  echo "per photo, processor time in ms (best of 3):"
  "$build/bin/job_report" 1600 300 "${photos[@]}" 2>/dev/null
fi

# 96 megapixels: memory grows with the output, not the source.
big=$work/big96.jpg
convert "${photos[0]}" -resize 12000x8000! -quality 90 "$big"
rm -f "$prog"/out/*
echo
QT_QPA_PLATFORM=offscreen measure "shrinkwell 96 MP" "$prog/shrinkwell" /Auto=1 "$big"
measure "vipsthumbnail --size 1600" vipsthumbnail "$big" --size 1600 -o "$work/vips.jpg"
