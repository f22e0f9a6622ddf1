#!/usr/bin/env bash
# Regenerates the wizard page's fonts under assets/poster/ from the Google Fonts packages on npm:
# static TrueType instances, cut down to Latin and Latin Extended-A (all Turkish letters) plus the
# punctuation and arrows the page uses. All three families are under the SIL Open Font License;
# their copyright lines and the licence text go to assets/poster/OFL.txt.
# Needs npm and pyftsubset (Debian package fonttools).
set -euo pipefail
cd "$(dirname "$0")/.."
out="$PWD/assets/poster"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

(cd "$work" && npm pack --silent @expo-google-fonts/fraunces @expo-google-fonts/inter-tight \
  @expo-google-fonts/oswald >/dev/null)
for family in fraunces inter-tight oswald; do
  mkdir -p "$work/$family"
  tar xzf "$work"/expo-google-fonts-"$family"-*.tgz -C "$work/$family"
done

# Basic Latin, Latin-1, Latin Extended-A, general punctuation, euro sign, arrows.
unicodes="U+0020-007E,U+00A0-00FF,U+0100-017F,U+2010-2027,U+2030-203A,U+20AC,U+2122,U+2190-2193"

subset() { # <source ttf> <output name>
  pyftsubset "$1" --output-file="$out/$2" --unicodes="$unicodes" --layout-features='*' \
    --name-IDs='*' --name-legacy --name-languages='*' --notdef-outline --no-hinting
}
subset "$work/fraunces/package/600SemiBold/Fraunces_600SemiBold.ttf" poster_fraunces_46.ttf
subset "$work/inter-tight/package/500Medium/InterTight_500Medium.ttf" poster_inter_500.ttf
subset "$work/inter-tight/package/800ExtraBold/InterTight_800ExtraBold.ttf" poster_inter_800.ttf
subset "$work/oswald/package/400Regular/Oswald_400Regular.ttf" poster_oswald.ttf

{
  echo "The fonts in this folder are subsets of these families:"
  echo
  echo "poster_fraunces_46.ttf: Fraunces 600"
  head -n 1 "$work/fraunces/package/LICENSE_FONT"
  echo "poster_inter_500.ttf, poster_inter_800.ttf: Inter Tight 500 and 800"
  head -n 1 "$work/inter-tight/package/LICENSE_FONT"
  echo "poster_oswald.ttf: Oswald 400"
  head -n 1 "$work/oswald/package/LICENSE_FONT"
  echo
  tail -n +3 "$work/oswald/package/LICENSE_FONT"
} >"$out/OFL.txt"
ls -l "$out"/*.ttf
