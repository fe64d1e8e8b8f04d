#!/usr/bin/env bash
# The program as a user starts it: a window over the whole screen showing the counter's label in
# white and organisms in their colours on black, the picture doubled (nearest neighbour) and
# centred on a 1400 x 1000 screen; a key ends it with status 0 within a second, a modifier key
# pressed alone does not. Both ways of drawing are checked: as users start it (into the window
# surface under X11) and through the OpenGL renderer when a user chooses it (on Mesa's llvmpipe
# here).
set -euo pipefail
source "$(dirname "$0")/lib.sh"

start_xvfb 1400x1000
# The picture at factor 2: 1280 x 960 from (60, 20), black bands around it.
picture=1280x960+60+20
bands=(60x1000+0+0 60x1000+1340+0 1280x20+60+0 1280x20+60+980)
palette=(000000 0000AA 00AA00 00AAAA AA0000 AA00AA AA5500 AAAAAA
         555555 5555FF 55FF55 55FFFF FF5555 FF55FF FFFF55 FFFFFF)
body_colours=("${palette[@]:1:11}")

check_screen() {
    local renderer=$1 pid window geometry shot colours colour organism_colours black band differing
    local white_box white_width white_height white_x white_y start status
    if [ "$renderer" = default ]; then
        "$ORGANISMS" >"$work_dir/out" 2>"$work_dir/err" &
    else
        env SDL_RENDER_DRIVER="$renderer" "$ORGANISMS" >"$work_dir/out" 2>"$work_dir/err" &
    fi
    pid=$!
    wait_for_window "$pid" >/dev/null
    sleep 1
    # Found again: SDL makes a new window when its renderer needs another kind (OpenGL).
    window=$(wait_for_window "$pid")
    geometry=$(xwininfo -id "$window" | awk '/Absolute upper-left X/ {x = $NF}
        /Absolute upper-left Y/ {y = $NF} /Width:/ {w = $NF} /Height:/ {h = $NF}
        END {print w "x" h "+" x "+" y}')
    [ "$geometry" = 1400x1000+0+0 ] || fail "window at $geometry, not over the whole screen"
    # The icon a window manager shows: the 48-pixel figure (width, height, then ARGB pixels).
    xprop -id "$window" -notype 32c _NET_WM_ICON | grep -q '^_NET_WM_ICON = 48, 48,' ||
        fail "the window has no 48 x 48 icon"
    shot=$work_dir/shot.png
    import -window root "$shot"

    colours=$(convert "$shot" -format %c histogram:info:- | grep -o '#[0-9A-F]\{6\}' |
        tr -d '#' | sort -u)
    for colour in $colours; do
        [[ " ${palette[*]} " == *" $colour "* ]] ||
            fail "colour #$colour is not in the palette (blending?)"
    done
    grep -qx FFFFFF <<<"$colours" || fail "no white: the label is missing"
    organism_colours=0
    for colour in "${body_colours[@]}"; do
        if grep -qx "$colour" <<<"$colours"; then
            organism_colours=$((organism_colours + 1))
        fi
    done
    [ "$organism_colours" -gt 0 ] || fail "no organism colours on the screen"
    black=$(convert "$shot" -format %c histogram:info:- | awk '/#000000/ {print $1+0}')
    [ "$black" -gt $((1400 * 1000 * 9 / 10)) ] ||
        fail "the background is not black ($black black pixels)"

    for band in "${bands[@]}"; do
        [ "$(convert "$shot" -crop "$band" +repage -format '%[max]' info:)" = 0 ] ||
            fail "the band $band around the picture is not black"
    done
    # Doubled by nearest neighbour, every 2 x 2 block of the picture is one colour.
    convert "$shot" -crop "$picture" +repage "$work_dir/picture.png"
    convert "$work_dir/picture.png" -sample 640x480 -sample 1280x960 "$work_dir/blocks.png"
    differing=$(compare -metric AE "$work_dir/picture.png" "$work_dir/blocks.png" null: 2>&1 ||
        true)
    [ "$differing" = 0 ] || fail "$differing pixels break the 2 x 2 blocks of a doubled picture"

    # White is only the label and its number: from (5, 5), 8 pixels high, at most 186 wide, doubled.
    white_box=$(convert "$shot" -fill black +opaque white -format '%@' info:)
    read -r white_width white_height white_x white_y <<<"${white_box//[x+]/ }"
    [ "$white_x" -ge 70 ] && [ "$white_y" -ge 30 ] && [ $((white_x + white_width)) -le 432 ] &&
        [ $((white_y + white_height)) -le 46 ] && [ "$white_width" -ge 300 ] ||
        fail "white pixels span $white_box, not the label's place"
    echo "ok: $renderer: full-screen window; label, organisms on black, doubled and centred"

    # Shift, Ctrl or Alt alone is no key: the program goes on.
    xdotool key shift ctrl alt
    sleep 0.3
    running "$pid" || fail "Shift, Ctrl and Alt pressed alone ended the program"
    echo "ok: $renderer: Shift, Ctrl and Alt alone leave it running"

    start=$(now_ms)
    xdotool key space
    status=0
    wait_exit "$pid" 1 || status=$?
    [ "$status" = 0 ] || fail "exit status $status after a key, not 0"
    echo "ok: $renderer: a key ends it with status 0 after $(($(now_ms) - start)) ms"
    [ ! -s "$work_dir/out" ] && [ ! -s "$work_dir/err" ] ||
        fail "the program printed \"$(cat "$work_dir/out" "$work_dir/err")\""
}

check_screen default
check_screen opengl
