#!/usr/bin/env bash
# Remakes the TIFF fixtures of the reader tests in this folder.
# Needs python3, libtiff-tools (tiffcp, tiffset) and imagemagick.
set -euo pipefail
cd "$(dirname "$0")"
python3 make_fixtures.py

# Compressed, tiled and planar variants through libtiff's own writer.
tiffcp -c lzw:2 rgb_16.tif rgb_16_lzw_predictor.tif
tiffcp -c zip:3 rgb_32f.tif rgb_32f_zip_predictor.tif
tiffcp -t -w 16 -l 16 rgb_12.tif rgb_12_tiled.tif
tiffcp -p separate rgb_8.tif rgb_8_planar.tif
tiffcp -p separate cmyk_8.tif cmyk_8_planar.tif

# One-bit files in every bilevel coding, each with a private tag libtiff complains about.
for c in packbits g3 g4; do tiffcp -c "$c" bilevel_none.tif "bilevel_$c.tif"; done
python3 make_fixtures.py private-tag bilevel_none.tif bilevel_packbits.tif bilevel_g3.tif \
  bilevel_g4.tif

# JPEG in TIFF, new style and old style, from a 32 x 32 picture of flat quadrants.
quad=$(mktemp -d)
trap 'rm -rf "$quad"' EXIT
convert -size 16x16 xc:'#C83232' -size 16x16 xc:'#32C832' +append \
  \( -size 16x16 xc:'#3232C8' -size 16x16 xc:'#E6E6E6' +append \) -append \
  -depth 8 -compress none "$quad/quad.tif"
tiffcp -c jpeg:95 "$quad/quad.tif" jpeg_ycbcr.tif
convert "$quad/quad.tif" -sampling-factor 2x2 -quality 95 "$quad/quad.jpg"
python3 make_fixtures.py ojpeg "$quad/quad.jpg" ojpeg.tif

# The 8-bit picture stored for each Orientation value so that a viewer shows it upright.
declare -A stored=([1]="" [2]="-flop" [3]="-rotate 180" [4]="-flip" [5]="-transpose"
  [6]="-rotate 270" [7]="-transverse" [8]="-rotate 90")
for k in 1 2 3 4 5 6 7 8; do
  # shellcheck disable=SC2086
  convert rgb_8.tif ${stored[$k]} -compress none "orientation_$k.tif"
  tiffset -s 274 "$k" "orientation_$k.tif"
done
