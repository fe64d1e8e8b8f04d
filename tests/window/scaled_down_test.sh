#!/usr/bin/env bash
# On a screen smaller than the picture (600 x 400) no whole factor fits: the picture is scaled
# down smoothly to the largest 4:3 area that fits, 533 x 400, centred between black bands, with
# the label's white (greyed a little where its strokes are thinner than a pixel) at that area's
# top left.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

start_xvfb 600x400
"$ORGANISMS" >"$work_dir/out" 2>"$work_dir/err" &
pid=$!
wait_for_window "$pid" >/dev/null
sleep 1
shot=$work_dir/shot.png
import -window root "$shot"

# The area starts at x = 33 or 34, depending on rounding; the bands leave a pixel either side.
for band in 32x400+0+0 32x400+568+0; do
    [ "$(convert "$shot" -crop "$band" +repage -format '%[max]' info:)" = 0 ] ||
        fail "the band $band beside the picture is not black"
done
read -r lit_width lit_height lit_x lit_y <<<"$(convert "$shot" -threshold 0 -format '%@' info: |
    tr 'x+' '  ')"
[ "$lit_x" -ge 33 ] && [ $((lit_x + lit_width)) -le 567 ] && [ $((lit_y + lit_height)) -le 400 ] ||
    fail "lit pixels span ${lit_width}x${lit_height}+$lit_x+$lit_y, outside the 4:3 area"
# The label, at (5, 5) and 8 pixels high in the picture, scaled by 5/6.
white_box=$(convert "$shot" -fuzz 20% -fill black +opaque white -format '%@' info:)
read -r white_width white_height white_x white_y <<<"${white_box//[x+]/ }"
[ "$white_x" -ge 35 ] && [ "$white_x" -le 40 ] && [ "$white_y" -ge 2 ] && [ "$white_y" -le 6 ] &&
    [ "$white_height" -le 9 ] && [ "$white_width" -ge 100 ] ||
    fail "white pixels span $white_box, not the label's place in the scaled-down picture"
echo "ok: scaled down to 4:3, centred (lit ${lit_width}x${lit_height}+$lit_x+$lit_y), label at $white_box"

xdotool key space
wait_exit "$pid" 2 || fail "exit status $? after a key"
