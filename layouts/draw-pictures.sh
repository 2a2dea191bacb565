#!/bin/sh
# Draws the pictures of the window layouts into pictures/ beside this script:
#   icon.png, icon-64.png      program icon: a magenta six-pointed star bearing a
#                               blue "100" on a red disc (16 colours)
#   emblem.jpg                 About box emblem: a green ring, 47 x 45
#   complete.jpg               completion picture: gold medal with 賞 and the
#                               words 全問正解！！ / よくがんばりましたね！, 302 x 193
#   level-<op>-<k>.jpg         level badges LEVEL1 ... LEVEL7, 57 x 17, on the
#                               colour of the operation (tasu blue, hiku green,
#                               kake red)
# The program embeds the results (layouts.qrc); run this only to change a picture.
# Needs ImageMagick 6 (convert), awk, and the fonts named below
# (Debian: imagemagick fonts-ipafont-gothic fonts-dejavu-core).
set -eu

cd "$(dirname "$0")"
OUT=pictures
mkdir -p "$OUT"

GOTHIC=/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf
PGOTHIC=/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf
SANS_BOLD=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
SANS_COND_BOLD=/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf
for f in "$GOTHIC" "$PGOTHIC" "$SANS_BOLD" "$SANS_COND_BOLD"; do
    [ -r "$f" ] || { echo "missing font $f" >&2; exit 1; }
done

TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

# Baseline (not progressive) JPEG without metadata, full colour resolution so
# small coloured text stays sharp.
JPEG_OPTS="-strip -interlace none -sampling-factor 1x1 -quality 92"
# PNG without time stamps, so a rerun gives the same bytes.
PNG_OPTS="-strip -define png:exclude-chunks=date,time"

# Points of a star polygon: centre cx cy, outer radius R, inner radius as a
# fraction q of R, n points, first point straight up.
star_points() {
    awk -v cx="$1" -v cy="$2" -v R="$3" -v q="$4" -v n="$5" 'BEGIN {
        pi = atan2(0, -1)
        for (k = 0; k < 2 * n; k++) {
            r = (k % 2 == 0) ? R : R * q
            a = (-90 + 180 * k / n) * pi / 180
            printf "%.2f,%.2f ", cx + r * cos(a), cy + r * sin(a)
        }
    }'
}

# --- program icon -----------------------------------------------------------
# The star and disc are drawn large and scaled down; the digits are set at the
# final size so they stay crisp. A hexagram's inner radius is R / sqrt(3).
icon() { # size pointsize digit-offset digit-weight output
    convert -size 256x256 xc:none \
        -fill 'rgb(225,0,0)' -stroke 'rgb(110,0,0)' -strokewidth 8 \
        -draw 'circle 127.5,127.5 127.5,4' \
        -fill 'rgb(255,0,255)' -stroke 'rgb(140,0,140)' -strokewidth 6 \
        -draw "polygon $(star_points 127.5 131 124 0.57735 6)" \
        -resize "$1x$1" \
        -font "$SANS_COND_BOLD" -pointsize "$2" -gravity center \
        -stroke 'rgb(0,0,230)' -strokewidth "$4" -fill 'rgb(0,0,230)' \
        -annotate "+0+$3" 100 \
        -background none +dither -colors 16 $PNG_OPTS "PNG8:$5"
}
icon 32 12 1 0.5 "$OUT/icon.png"
icon 64 24 2 1 "$OUT/icon-64.png"

# --- About box emblem -------------------------------------------------------
convert -size 376x360 xc:'#f0f0f0' -fill none \
    -stroke '#0b5d1e' -strokewidth 80 -draw 'circle 188,180 188,60' \
    -stroke '#1f9e3a' -strokewidth 62 -draw 'circle 188,180 188,60' \
    -stroke '#5fd36f' -strokewidth 24 -draw 'arc 68,60 308,300 195,285' \
    -stroke '#d6f8d6' -strokewidth 9 -draw 'arc 68,60 308,300 212,262' \
    -resize '47x45!' $JPEG_OPTS "$OUT/emblem.jpg"

# --- completion picture -----------------------------------------------------
# Drawn at twice the size and scaled down.
# Outlined letters: blue, a white inner edge and a navy outer edge.
outlined() { # pointsize text output
    convert -size 1200x200 xc:none -font "$PGOTHIC" -pointsize "$1" -gravity center \
        -stroke '#0b2a8c' -strokewidth 20 -fill '#0b2a8c' -annotate +0+0 "$2" \
        -stroke white -strokewidth 8 -fill white -annotate +0+0 "$2" \
        -stroke none -fill '#1f6ff0' -annotate +0+0 "$2" \
        -trim +repage "$3"
}
outlined 72 '全問正解！！' "$TMP/line1.png"
outlined 60 'よくがんばりましたね！' "$TMP/line2.png"

# Gold medal: a radial gradient cut to a disc, rim, shine and the character 賞.
convert -size 180x180 radial-gradient:'#fff8c8-#e3a600' \
    \( -size 180x180 xc:black -fill white -draw 'circle 90,90 90,1' \) \
    -alpha off -compose copy_opacity -composite -compose over \
    -fill none -stroke '#a86e00' -strokewidth 8 -draw 'circle 90,90 90,5' \
    -stroke '#f7d24a' -strokewidth 3 -draw 'circle 90,90 90,18' \
    -stroke none -fill 'rgba(255,255,255,0.55)' -draw 'ellipse 58,50 26,13 0,360' \
    -stroke '#8c2f00' -strokewidth 2.5 -fill '#8c2f00' \
    -font "$GOTHIC" -pointsize 92 -gravity center -annotate +0+4 '賞' \
    "$TMP/medal.png"

convert -size 604x386 xc:white \
    -stroke none -fill '#1f6ff0' -draw 'polygon 40,0 100,0 150,150 110,170' \
    -fill '#e8283a' -draw 'polygon 160,0 220,0 150,170 110,150' \
    "$TMP/medal.png" -geometry +40+112 -composite \
    -stroke '#e08a00' -strokewidth 2 -fill '#ffd21e' \
    -draw "polygon $(star_points 290 46 22 0.45 5)" \
    -draw "polygon $(star_points 575 40 20 0.45 5)" \
    -draw "polygon $(star_points 215 250 14 0.45 5)" \
    -stroke '#e0407a' -fill '#ff8cc0' \
    -draw "polygon $(star_points 430 30 15 0.45 5)" \
    -draw "polygon $(star_points 30 240 13 0.45 5)" \
    -stroke none -fill '#7ad0ff' \
    -draw "polygon $(star_points 360 62 10 0.3 4)" \
    -draw "polygon $(star_points 505 70 9 0.3 4)" \
    "$TMP/line1.png" -geometry +232+106 -composite \
    "$TMP/line2.png" -gravity south -geometry +0+12 -composite \
    -resize '302x193!' $JPEG_OPTS "$OUT/complete.jpg"

# --- level badges -----------------------------------------------------------
badges() { # operation count background
    k=1
    while [ "$k" -le "$2" ]; do
        convert -size 57x17 xc:"$3" -font "$SANS_BOLD" -pointsize 12 -gravity center \
            -fill 'rgba(0,0,0,0.45)' -annotate +1+1 "LEVEL$k" \
            -fill white -annotate +0+0 "LEVEL$k" \
            $JPEG_OPTS "$OUT/level-$1-$k.jpg"
        k=$((k + 1))
    done
}
badges tasu 7 'rgb(40,0,240)'
badges hiku 5 'rgb(50,255,10)'
badges kake 4 'rgb(235,0,0)'
