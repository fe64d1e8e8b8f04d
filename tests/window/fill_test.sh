#!/usr/bin/env bash
# fill_test.sh [opengl]: the picture on common screens, held still at a frame and compared with
# the lab's picture of that frame. A 1920 x 1080 screen keeps a crisp x2 (only palette colours,
# the lab's PNG doubled pixel for pixel); a 1366 x 768 one is filled to 1024 x 768, centred,
# enlarged x2 and scaled down smoothly: within a small error of ImageMagick's own nearest x2 then
# bilinear down, and closer to it than plain nearest-neighbour or plain bilinear scaling come.
# A window resized to 1366 x 768 shows the same as that screen. With "opengl" all of it through
# the OpenGL renderer instead of the window surface.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

path=${1:-default}
settings=()
[ "$path" = default ] || settings=("SDL_RENDER_DRIVER=$path")
seed=5
frame=100
"$LAB" run --seed "$seed" --frames "$frame" --png "$work_dir/lab.png"

# hold SCREEN SHOT [RESIZED]: the window on a screen of that size at the frame, as a screenshot;
# with RESIZED (WIDTHxHEIGHT), the window is then made that size and the window's picture is the
# screenshot, as when a screen changes its resolution.
hold() {
    local pid window
    start_xvfb "$1"
    env "${settings[@]}" "$PROBE" --hold-at "$frame" "$seed" >"$work_dir/out" 2>"$work_dir/err" &
    pid=$!
    wait_for_line "$work_dir/out" "holding at frame $frame" 10
    sleep 0.3
    if [ -n "${3:-}" ]; then
        window=$(wait_for_window "$pid")
        xdotool windowsize "$window" "${3%x*}" "${3#*x}"
        sleep 0.5
        import -window "$window" "$2"
    else
        import -window root "$2"
    fi
    xdotool key space
    wait_exit "$pid" 3 || fail "$1: exit status $?"
    [ ! -s "$work_dir/err" ] || fail "$1: printed \"$(cat "$work_dir/err")\""
    kill "$xvfb_pid"
    wait "$xvfb_pid" 2>/dev/null || true
}

# bands_black SHOT GEOMETRY...: each area is black.
bands_black() {
    local shot=$1 band
    shift
    for band in "$@"; do
        [ "$(convert "$shot" -crop "$band" +repage -format '%[max]' info:)" = 0 ] ||
            fail "the band $band around the picture is not black"
    done
}

hold 1920x1080 "$work_dir/1920.png"
bands_black "$work_dir/1920.png" 320x1080+0+0 320x1080+1600+0 1280x60+320+0 1280x60+320+1020
convert "$work_dir/1920.png" -crop 1280x960+320+60 +repage "$work_dir/1920-picture.png"
convert "$work_dir/lab.png" -filter point -resize 200% "$work_dir/1920-expected.png"
differing=$(compare -metric AE "$work_dir/1920-picture.png" "$work_dir/1920-expected.png" null: 2>&1 ||
    true)
[ "$differing" = 0 ] || fail "1920x1080: $differing pixels differ from the lab's picture doubled"
echo "ok: $path: 1920x1080 shows the lab's picture doubled, crisp, centred"

hold 1366x768 "$work_dir/1366.png"
bands_black "$work_dir/1366.png" 171x768+0+0 171x768+1195+0
convert "$work_dir/1366.png" -crop 1024x768+171+0 +repage "$work_dir/1366-picture.png"
[ "$(convert "$work_dir/1366-picture.png" -format '%[max]' info:)" != 0 ] ||
    fail "1366x768: the picture area is black"
# Peak error, as a fraction, against each way of scaling the lab's picture.
peak_error() {
    { compare -metric PAE "$work_dir/1366-picture.png" "$1" null: 2>&1 || true; } |
        tr -d '()' | awk '{print $2}'
}
convert "$work_dir/lab.png" -filter point -resize 200% -filter triangle -resize '1024x768!' \
    "$work_dir/sharp.png"
convert "$work_dir/lab.png" -filter point -resize '1024x768!' "$work_dir/nearest.png"
convert "$work_dir/lab.png" -filter triangle -resize '1024x768!' "$work_dir/bilinear.png"
sharp=$(peak_error "$work_dir/sharp.png")
nearest=$(peak_error "$work_dir/nearest.png")
bilinear=$(peak_error "$work_dir/bilinear.png")
awk -v s="$sharp" -v n="$nearest" -v b="$bilinear" 'BEGIN {exit !(s <= 0.25 && s < n && s < b)}' ||
    fail "1366x768: peak error $sharp against sharp bilinear ($nearest nearest, $bilinear bilinear)"
echo "ok: $path: 1366x768 fills 1024x768, centred, sharp bilinear" \
    "(peak error $sharp; nearest $nearest, bilinear $bilinear)"

# A window made smaller afterwards shows what a screen of that size shows from the start.
hold 1920x1080 "$work_dir/resized.png" 1366x768
differing=$(compare -metric AE "$work_dir/resized.png" "$work_dir/1366.png" null: 2>&1 || true)
[ "$differing" = 0 ] || fail "resized to 1366x768: $differing pixels differ from a 1366x768 screen"
echo "ok: $path: a window resized from 1920x1080 to 1366x768 shows the same"
