#!/usr/bin/env bash
# make readme-picture: the picture at the top of README.md, one photograph
# dithered eight ways by the tool, each panel a 1:1 crop of the tool's
# result labelled with its command, into docs/readme/dithered-photograph.png.
#   scripts/readme_picture.sh [TOOL]
# TOOL defaults to build/release/tools/kvodither (make build). The
# photograph is "Colorful Cups" from Debian's plasma-workspace-wallpapers
# (LGPLv3), fetched with apt-get download into build/peers/cups.jpg, where
# make bench-peers keeps it too; it is never committed. Pillow only crops
# the tool's results and lays them side by side.
set -euo pipefail
cd "$(dirname "$0")/.."

tool=${1:-build/release/tools/kvodither}
photo=build/peers/cups.jpg
member=usr/share/wallpapers/ColorfulCups/contents/images/2560x1600.jpg
work=build/readme
output=docs/readme/dithered-photograph.png

if [ ! -x "$tool" ]; then
  echo "readme-picture: $tool is missing; build it first (make build)" >&2
  exit 2
fi
if [ ! -f "$photo" ]; then
  echo "readme-picture: fetching $member from plasma-workspace-wallpapers"
  rm -rf "$work/package"
  mkdir -p "$work/package" "$(dirname "$photo")"
  (cd "$work/package" && apt-get download plasma-workspace-wallpapers >/dev/null)
  dpkg-deb --fsys-tarfile "$work"/package/*.deb | tar -xO "./$member" > "$photo"
  rm -rf "$work/package"
fi

# Every panel starts from the photograph made 420 pixels wide by the tool;
# the label under each is the command that made it, less file names.
size=(--resize 420x)
panels=(
  "original|posterize --levels 256"
  "c16|diffuse --colors 16"
  "ega|diffuse --palette ega"
  "ordered16|matrix --colors 16"
  "bluenoise16|bluenoise --colors 16"
  "epaper7|diffuse --palette epaper7"
  "grey4|diffuse --grey 4"
  "mono|diffuse --mono"
)
mkdir -p "$work" "$(dirname "$output")"
labels=()
for panel in "${panels[@]}"; do
  name=${panel%%|*}
  command=${panel#*|}
  # shellcheck disable=SC2086  # the command's words are meant to split
  "$tool" $command "${size[@]}" --quiet "$photo" -o "$work/$name.png"
  labels+=("$work/$name.png" "$command")
done
labels[1]="the photograph, resized"

/usr/bin/python3 - "$output" "${labels[@]}" <<'EOF'
import sys
from PIL import Image, ImageDraw, ImageFont

# A 210 x 210 crop of each 420 x 263 result at 1:1, four to a row, the
# label under it; 860 pixels wide, so that a page shows it unscaled.
CROP = (150, 20, 360, 230)
COLUMNS, GAP, LABEL = 4, 4, 18
output, rest = sys.argv[1], sys.argv[2:]
panels = list(zip(rest[0::2], rest[1::2]))
side = CROP[2] - CROP[0]
rows = (len(panels) + COLUMNS - 1) // COLUMNS
sheet = Image.new("RGB", (COLUMNS * side + (COLUMNS + 1) * GAP,
                          rows * (side + LABEL) + (rows + 1) * GAP), "white")
try:
    font = ImageFont.truetype("DejaVuSansMono.ttf", 11)
except OSError:
    font = ImageFont.load_default()
draw = ImageDraw.Draw(sheet)
for i, (path, label) in enumerate(panels):
    x = GAP + (i % COLUMNS) * (side + GAP)
    y = GAP + (i // COLUMNS) * (side + LABEL + GAP)
    sheet.paste(Image.open(path).convert("RGB").crop(CROP), (x, y))
    draw.text((x + 2, y + side + 3), label, fill="black", font=font)
sheet.save(output, optimize=True)
EOF
echo "readme-picture: wrote $output"
