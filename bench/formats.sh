#!/usr/bin/env bash
# JPEG, WebP and AVIF under the same budgets on real photos (fit 1600 x 1600, 100 KB and
# 300 KB, metadata kept): our size search per format against each other, and WebP and AVIF
# against the peers' way of meeting a size, cwebp -size with -pass 10 and a bisection of
# avifenc's quantiser (format_report). The photos are those of compare.sh: Debian's wallpaper
# packages, fetched with apt-get download into bench/data/wallpapers (not committed); the
# first seven of 12 to 21 megapixels. Usage: bench/formats.sh [build folder] [photos] [options],
# the options those of format_report: --only=webp,cwebp measures only those columns,
# --repeat=3 times each search three times, ours next to the peer's, and keeps the median.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
count=${2:-7}
shift $(($# < 2 ? $# : 2))
data=bench/data/wallpapers

need=()
command -v identify >/dev/null || need+=(imagemagick)
command -v cwebp >/dev/null || need+=(webp)
command -v avifenc >/dev/null || need+=(libavif-bin)
if [ ${#need[@]} -gt 0 ]; then apt-get install -y "${need[@]}" >/dev/null; fi

mkdir -p "$data"
for p in lomiri-wallpapers lomiri-wallpapers-16.04 ukui-wallpapers mate-backgrounds \
         plasma-workspace-wallpapers; do
  ls "$data"/${p}_*.deb >/dev/null 2>&1 || (cd "$data" && apt-get download "$p" >/dev/null)
  [ -d "$data/x" ] && [ -e "$data/x/.$p" ] || { dpkg -x "$data"/${p}_*.deb "$data/x"; touch "$data/x/.$p"; }
done
mapfile -t photos < <(find "$data/x" -iname '*.jpg' -size +1M -print0 | xargs -0 identify -format '%w %h %i\n' 2>/dev/null |
  awk '{ mp = $1 * $2 / 1e6; if (mp >= 12 && mp <= 21) print $3 }' | sort | head -"$count")
echo "photos: ${#photos[@]}; $(cwebp -version 2>&1 | head -1 | sed 's/^/cwebp /'), $(avifenc --version 2>&1 | head -1)"
echo "load before the run: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores (times are processor seconds)"
"$build/bin/format_report" "$@" 1600 100,300 "${photos[@]}"
echo "load after the run: $(cut -d' ' -f1-3 /proc/loadavg)"
