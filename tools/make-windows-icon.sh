#!/usr/bin/env bash
# Makes the Windows program icon from the Kivano mark: the SVG's view box is widened to a square
# around the mark, rendered at the sizes Explorer and the taskbar ask for, and the images are
# packed into one .ico (the 256-pixel image as PNG, the small ones as bitmaps, as Windows expects).
# Needs rsvg-convert (Debian package librsvg2-bin: the SVG renderer with the best anti-aliasing at
# these small sizes) and icotool (icoutils). The build runs it; usage:
#   tools/make-windows-icon.sh assets/poster/kivano-mark.svg OUTPUT.ico
set -euo pipefail
svg=$1
out=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

read -r x y w h < <(sed -n 's/.*viewBox="\([^"]*\)".*/\1/p' "$svg" | head -n 1)
[ -n "${h:-}" ] || { echo "$svg has no viewBox" >&2; exit 1; }
square=$(awk -v x="$x" -v y="$y" -v w="$w" -v h="$h" 'BEGIN {
  s = (w > h ? w : h); printf "%g %g %g %g", x - (s - w) / 2, y - (s - h) / 2, s, s }')
sed "0,/viewBox=\"[^\"]*\"/s//viewBox=\"$square\"/" "$svg" >"$work/square.svg"

images=()
for size in 16 20 24 32 40 48 64; do
  rsvg-convert -w "$size" -h "$size" -o "$work/$size.png" "$work/square.svg"
  images+=("$work/$size.png")
done
rsvg-convert -w 256 -h 256 -o "$work/256.png" "$work/square.svg"
icotool -c -o "$out" "${images[@]}" --raw="$work/256.png"
