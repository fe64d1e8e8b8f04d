#!/usr/bin/env bash
# The desktop explorer in a real window under a private X server, driven by keys and clicks as
# a user drives it. One case per run: arguments, pause, step, inspect, survivor, picture,
# moments, fast, field, lost, full, pictures, fullscreen, quit, tree, cpu, panel.
set -euo pipefail
source "$(dirname "$0")/../window/lib.sh"

case_name=$1

# start_explorer ARGS...: starts the explorer in $work_dir; sets pid, window, left and top
# (the window's position on the screen). Its output goes to $work_dir/out and err.
# Pictures are saved in $pictures, below the pictures folder that XDG_PICTURES_DIR names
# (a case may change it), with none of the caller's user-dirs.dirs.
export XDG_PICTURES_DIR=$work_dir/pictures XDG_CONFIG_HOME=$work_dir/config
start_explorer() {
    pictures=${XDG_PICTURES_DIR:-${explorer_dir:-$work_dir}}
    [ -z "${XDG_PICTURES_DIR:-}" ] || pictures=$pictures/organisms
    (cd "${explorer_dir:-$work_dir}" && exec "$EXPLORER" "$@" >"$work_dir/out" 2>"$work_dir/err") &
    pid=$!
    local attempt
    window=
    for attempt in $(seq 500); do
        window=$(xdotool search --onlyvisible --pid "$pid" --name '^organisms explorer' \
            2>/dev/null | head -n 1 || true)
        [ -n "$window" ] && break
        running "$pid" || fail "the explorer ended before its window appeared: $(cat "$work_dir/err")"
        sleep 0.02
    done
    [ -n "$window" ] || fail "no window after 10 seconds"
    eval "$(xdotool getwindowgeometry --shell "$window")"
    left=$X
    top=$Y
    sleep 0.3
}

keys() {
    xdotool key --delay 40 "$@"
    sleep 0.3
}

# The whole screen's pixels, for comparing two moments.
screen_sum() {
    import -window root rgb:- | md5sum
}

# save_picture: presses S and prints the name of the file the explorer saved in $pictures.
# panel_message FILE: the message in a panel's text, its lines joined without spaces: what the
# panel shows between the timeline and the inspector.
panel_message() {
    sed -n '/^TIMELINE/,/^CLICK AN ORGANISM TO INSPECT IT$/p' "$1" | sed '1d;$d' | tr -d ' \n'
}

save_picture() {
    local before
    before=$(grep -c '^saved ' "$work_dir/out" || true)
    xdotool key s
    local attempt
    for attempt in $(seq 250); do
        if [ "$(grep -c '^saved ' "$work_dir/out" || true)" -gt "$before" ]; then
            local path
            path=$(grep '^saved ' "$work_dir/out" | tail -n 1 | cut -d' ' -f2-)
            [ "${path%/*}" = "$pictures" ] || fail "saved $path, not in $pictures"
            echo "${path##*/}"
            return 0
        fi
        sleep 0.02
    done
    fail "no picture saved: $(cat "$work_dir/err")"
}

# lab_png SEED FRAMES FILE
lab_png() {
    "$LAB" run --seed "$1" --frames "$2" --png "$3"
}

quit_explorer() {
    xdotool key Escape
    local status=0
    wait_exit "$pid" 5 || status=$?
    [ "$status" = 0 ] || fail "Esc: exit status $status: $(cat "$work_dir/err")"
}

# window_gray: the window's pixels as gray bytes; sets width and height.
window_gray() {
    eval "$(xdotool getwindowgeometry --shell "$window")"
    width=$WIDTH height=$HEIGHT
    import -window root -crop "${width}x$height+$X+$Y" +repage -colorspace gray -depth 8 gray:-
}

# panel_text [--where|--metrics]: the panel's text read back from the window by the font,
# wherever the layout put it and at whatever size (see read_panel.cpp).
panel_text() {
    window_gray >"$work_dir/window.gray"
    "$READ_PANEL" "$@" "$width" "$height" <"$work_dir/window.gray"
}

# panel_at TEXT: "X Y SCALE" of the first run of the panel's text that starts with TEXT: the
# top left of its first glyph on the screen, and the text's whole factor.
panel_at() {
    local found glyph
    glyph=$(panel_text --metrics | cut -d' ' -f2)
    found=$(panel_text --where | awk -v text="$1" '{
        x = $1; y = $2; $1 = ""; $2 = ""; sub(/^  /, "")
        if (index($0, text) == 1) { print x, y; exit }
    }')
    [ -n "$found" ] || fail "no \"$1\" on the panel: $(panel_text | tr '\n' '|')"
    read -r x y <<<"$found"
    eval "$(xdotool getwindowgeometry --shell "$window")"
    echo "$((X + x)) $((Y + y)) $((glyph / 8))"
}

# click_panel TEXT: a click in the middle of the first glyph of that text.
click_panel() {
    local x y scale
    read -r x y scale < <(panel_at "$1")
    xdotool mousemove $((x + 4 * scale)) $((y + 4 * scale)) click 1
    sleep 0.3
}

# living_at SEED FRAME: "x y size" of every organism living after that frame, one a line.
living_at() {
    "$LAB" run --seed "$1" --frames "$2" --table "$work_dir/table.csv"
    awk -F, -v f="$2" 'NR > 1 && $2 == f && $10 == 1 { print $5, $6, $9 }' "$work_dir/table.csv"
}

# click_picture X Y SCALE: a click on the picture's pixel (X, Y), the picture at the window's
# top left enlarged SCALE times.
click_picture() {
    xdotool mousemove $((left + $1 * $3 + $3 / 2)) $((top + $2 * $3 + $3 / 2)) click 1
    sleep 0.2
}

# shows_lab_picture SEED FRAME SCALE: the picture's area of the screen is the lab's picture of
# that frame, pixel for pixel, enlarged SCALE times.
shows_lab_picture() {
    local width=$((640 * $3)) height=$((480 * $3)) differing
    import -window root -crop "${width}x$height+$left+$top" +repage "$work_dir/shown.png"
    lab_png "$1" "$2" "$work_dir/lab.png"
    convert "$work_dir/lab.png" -filter point -resize "$(($3 * 100))%" "$work_dir/expected.png"
    differing=$({ compare -metric AE "$work_dir/shown.png" "$work_dir/expected.png" null: 2>&1 ||
        true; })
    [ "$differing" = 0 ] || fail "x$3, seed $1, frame $2: $differing pixels differ from the lab's picture"
}

case $case_name in
arguments)
    status=0
    "$EXPLORER" --help >"$work_dir/help" || status=$?
    [ "$status" = 0 ] || fail "--help: status $status"
    head -n 1 "$work_dir/help" |
        grep -qxF "usage: organisms-explorer [--seed S] [--frame N] [--speed X] [--paused] [--set NAME=VALUE]... [--rules FILE]" ||
        fail "--help does not start with the usage line"
    for arguments in "--seed 70000" "--speed 3" "--frames 2" "--seed" "--set slots=65"; do
        status=0
        # shellcheck disable=SC2086
        "$EXPLORER" $arguments >"$work_dir/out" 2>"$work_dir/err" || status=$?
        [ "$status" = 2 ] || fail "$arguments: status $status, not 2"
        [ "$(wc -l <"$work_dir/err")" = 2 ] || fail "$arguments: $(cat "$work_dir/err")"
        head -n 1 "$work_dir/err" | grep -q '^organisms-explorer: ' || fail "$arguments: no problem line"
        [ ! -s "$work_dir/out" ] || fail "$arguments: wrote on standard output"
    done
    # No display: one line and status 1, not a run nobody sees.
    status=0
    env -u DISPLAY -u WAYLAND_DISPLAY timeout 10 "$EXPLORER" --seed 1 >"$work_dir/out" \
        2>"$work_dir/err" || status=$?
    [ "$status" = 1 ] || fail "no display: status $status"
    [ "$(cat "$work_dir/err")" = "organisms-explorer: cannot open a window: no display" ] ||
        fail "no display: $(cat "$work_dir/err")"
    ;;
pause)
    start_xvfb 1280x720
    start_explorer --seed 7
    a=$(screen_sum)
    sleep 0.3
    [ "$a" != "$(screen_sum)" ] || fail "the picture does not move while running"
    keys space
    a=$(screen_sum)
    sleep 1
    [ "$a" = "$(screen_sum)" ] || fail "the screen changed while paused"
    keys space
    sleep 0.3
    [ "$a" != "$(screen_sum)" ] || fail "Space did not resume"
    quit_explorer
    ;;
step)
    start_xvfb 1280x720
    start_explorer --seed 7 --paused
    keys Right Right Right Right Right
    name=$(save_picture)
    [ "$name" = organisms-7-6.png ] || fail "five steps from frame 1 saved $name"
    lab_png 7 6 "$work_dir/lab.png"
    cmp -s "$work_dir/lab.png" "$pictures/$name" || fail "frame 6 differs from the lab's"
    keys period
    name=$(save_picture)
    [ "$name" = organisms-7-7.png ] || fail "one more step saved $name"
    lab_png 7 7 "$work_dir/lab.png"
    cmp -s "$work_dir/lab.png" "$pictures/$name" || fail "frame 7 differs from the lab's"
    # An old file is never replaced.
    keys s
    [ -s "$pictures/organisms-7-7-2.png" ] || fail "a second save of frame 7 did not get its own name"
    # A typed seed, then R: each a new run from its first frame, paused as before.
    keys 1 2 3 Return
    name=$(save_picture)
    [ "$name" = organisms-123-1.png ] || fail "the seed typed in saved $name"
    lab_png 123 1 "$work_dir/lab.png"
    cmp -s "$work_dir/lab.png" "$pictures/$name" || fail "seed 123's first frame differs from the lab's"
    keys r
    seed=$(xdotool getwindowname "$window")
    seed=${seed##* }
    name=$(save_picture)
    [ "$name" = "organisms-$seed-1.png" ] || fail "R to seed $seed saved $name"
    lab_png "$seed" 1 "$work_dir/lab.png"
    cmp -s "$work_dir/lab.png" "$pictures/$name" || fail "seed $seed's first frame differs from the lab's"
    quit_explorer
    ;;
inspect)
    start_xvfb 1280x720
    frames=40
    start_explorer --seed 9 --paused
    for _ in $(seq $((frames - 1))); do
        xdotool key Right
    done
    sleep 0.5
    "$LAB" run --seed 9 --frames $frames --table "$work_dir/table.csv"
    # Every living organism of that frame whose centre no other shares, clicked at its centre.
    awk -F, -v f=$frames 'NR > 1 && $2 == f && $10 == 1 { print $3, $5, $6, $9, $4, $11, $16, $12, $13, $14, $15 }' \
        "$work_dir/table.csv" >"$work_dir/living"
    [ -s "$work_dir/living" ] || fail "nobody living at frame $frames"
    checked=0
    while read -r slot x y size colour fertile turns t0 t1 t2 t3; do
        [ "$(awk -v x="$x" -v y="$y" '$2 == x && $3 == y' "$work_dir/living" | wc -l)" = 1 ] || continue
        xdotool mousemove $((left + x)) $((top + y)) click 1
        sleep 0.3
        panel_text >"$work_dir/panel"
        traits=
        names=(DOT RING CROSS DIAGONALS)
        for h in 0 1 2 3; do
            value=t$h
            [ "${!value}" = 1 ] && traits="$traits${traits:+, }${names[$h]}"
        done
        again=$((turns < 0 ? 1 : turns + 1))
        fertility="NO, FERTILE AGAIN IN $again FRAME$([ "$again" = 1 ] || echo S)"
        [ "$fertile" = 1 ] && fertility=YES
        # A long line wraps at its spaces: the lines joined again are the words as said.
        tr '\n' ' ' <"$work_dir/panel" >"$work_dir/joined"
        for line in "IN SLOT $slot SIZE $size, COLOUR " "($colour) TRAITS: ${traits:-NONE} FERTILE: $fertility AGE: "; do
            grep -qF "$line" "$work_dir/joined" ||
                fail "slot $slot at ($x, $y): no \"$line\" in the panel: $(cat "$work_dir/panel")"
        done
        checked=$((checked + 1))
    done <"$work_dir/living"
    [ "$checked" -gt 0 ] || fail "no organism could be clicked"
    panel_text >"$work_dir/status"
    grep -qxF "FRAME $frames, IN CONTEST $frames" "$work_dir/status" || fail "the status line: $(cat "$work_dir/status")"
    echo "$checked organisms inspected at frame $frames"
    quit_explorer
    ;;
survivor)
    # N runs to the survivor screen, which counts down; its button skips the rest, and the next
    # contest's first frame waits, paused, exactly the lab's.
    start_xvfb 1280x720
    start_explorer --seed 9
    keys n
    sleep 1
    panel_text >"$work_dir/status"
    grep -qE '^SURVIVOR SCREEN, [0-9]+ S LEFT$' "$work_dir/status" ||
        fail "no countdown on the survivor screen: $(cat "$work_dir/status")"
    panel_text | grep -qxF "SURVIVOR'S LINE TO ITS FOUNDER:" ||
        fail "no survivor's line"
    click_panel SKIP
    sleep 0.2
    panel_text >"$work_dir/status"
    grep -qxF "SPEED 1x, PAUSED" "$work_dir/status" || fail "not paused after the skip: $(tr "\n" "|" <"$work_dir/status")"
    frame=$(sed -n 's/^FRAME \([0-9]*\), IN CONTEST 1$/\1/p' "$work_dir/status")
    [ -n "$frame" ] || fail "not at the next contest's first frame: $(cat "$work_dir/status")"
    name=$(save_picture)
    [ "$name" = "organisms-9-$frame.png" ] || fail "saved $name at frame $frame"
    lab_png 9 "$frame" "$work_dir/lab.png"
    cmp -s "$work_dir/lab.png" "$pictures/$name" || fail "frame $frame differs from the lab's"
    quit_explorer
    ;;
picture)
    # What the window shows after random controls (steps, runs, speeds, inspecting and letting
    # go), at x1 and doubled, is the lab's picture of that frame: a change the window missed, or
    # the inspector's ring left behind, shows. CONTROLS_SEED repeats a failing run's controls.
    controls_seed=${CONTROLS_SEED:-$((RANDOM * 32768 + RANDOM))}
    echo "controls seed $controls_seed"
    RANDOM=$controls_seed
    for setting in 1280x720:1 2560x1440:2; do
        scale=${setting#*:}
        start_xvfb "${setting%:*}"
        # A seed whose first contest outlasts the controls: a survivor screen holds the picture.
        while :; do
            seed=$((RANDOM % 65536))
            "$LAB" run --seed "$seed" --frames 4000 --table "$work_dir/table.csv"
            [ "$(tail -n 1 "$work_dir/table.csv" | cut -d, -f1)" = 1 ] && break
        done
        start_explorer --seed "$seed" --paused
        paused=1 speed=2
        # pause_here: pauses if running; sets frame to the frame shown.
        pause_here() {
            if [ "$paused" = 0 ]; then
                keys space
                paused=1
            fi
            frame=$(save_picture)
            frame=${frame#organisms-"$seed"-}
            frame=${frame%%[-.]*}
        }
        # inspect_one: pauses, then clicks a living organism whose centre no other shares.
        inspect_one() {
            pause_here
            living_at "$seed" "$frame" |
                awk '{ line[NR] = $0; at[NR] = $1 " " $2; count[$1 " " $2]++ }
                     END { for (i = 1; i <= NR; ++i) if (count[at[i]] == 1) print line[i] }' \
                    >"$work_dir/living"
            [ -s "$work_dir/living" ] || return 0
            read -r x y _ < <(sed -n "$((1 + RANDOM % $(wc -l <"$work_dir/living")))p" "$work_dir/living")
            echo "frame $frame: inspects the organism at $x, $y"
            click_picture "$x" "$y" "$scale"
        }
        for _ in $(seq 12); do
            case $((RANDOM % 6)) in
            0) keys $(printf 'Right %.0s' $(seq $((1 + RANDOM % 4)))) && paused=1 ;;
            1) keys space && paused=$((1 - paused)) && sleep "0.$((2 + RANDOM % 6))" ;;
            2) [ "$speed" -gt 0 ] && keys minus && speed=$((speed - 1)) ;;
            3) [ "$speed" -lt 5 ] && keys plus && speed=$((speed + 1)) ;;
            4) inspect_one ;;
            5) click_picture $((RANDOM % 640)) $((RANDOM % 480)) "$scale" ;;
            esac
        done
        # Last, the ring moves with a step and is let go on a spot where nobody is.
        inspect_one
        keys Right
        pause_here
        read -r x y < <(living_at "$seed" "$frame" | awk '
            { xs[NR] = $1; ys[NR] = $2; sizes[NR] = $3 }
            END {
                for (y = 40; y < 480; y += 20) for (x = 20; x < 640; x += 20) {
                    free = 1
                    for (i in xs) if ((x - xs[i]) ^ 2 + (y - ys[i]) ^ 2 <= (sizes[i] + 2) ^ 2) free = 0
                    if (free) { print x, y; exit }
                }
            }')
        click_picture "$x" "$y" "$scale"
        sleep 0.3
        shows_lab_picture "$seed" "$frame" "$scale"
        quit_explorer
        kill "$xvfb_pid"
        wait "$xvfb_pid" 2>/dev/null || true
    done
    ;;
moments)
    # --frame opens paused at that frame; Left and the back button go one frame back, B to the
    # inspected organism's birth, Home to the contest's first; a click and a drag on the timeline
    # go to the frame under the pointer.
    # Each moment is the lab's picture of that frame.
    start_xvfb 1280x720
    start_explorer --seed 7 --frame 500
    expect_moment() {
        local name
        name=$(save_picture)
        [ "$name" = "organisms-7-$1.png" ] || fail "$2: saved $name, not frame $1"
        lab_png 7 "$1" "$work_dir/lab.png"
        cmp -s "$work_dir/lab.png" "$pictures/$name" || fail "$2: frame $1 differs from the lab's"
    }
    expect_moment 500 "--frame 500"
    panel_text | grep -qxF "SPEED 1x, PAUSED" || fail "--frame: not paused"
    keys Left
    expect_moment 499 "Left"
    click_panel "< BACK"
    expect_moment 498 "the back button"
    keys l
    grep -qxF "explorer.html?seed=7&frame=498" "$work_dir/out" || fail "L: no link: $(cat "$work_dir/out")"
    grep -qxF "organisms-explorer --seed 7 --frame 498" "$work_dir/out" || fail "L: no command"
    # B goes to the frame the inspected organism was born in: the one at (72, 39) on frame 498
    # was born in frame 195, as the lab's events have it.
    xdotool mousemove $((left + 72)) $((top + 39)) click 1
    sleep 0.3
    keys b
    expect_moment 195 "B on an organism born in frame 195"
    # The timeline spans frames 1 to 500 over 304 columns of the panel, under its label: a
    # column shows the frame at its middle.
    read -r timeline_x timeline_y scale < <(panel_at "TIMELINE, FRAMES 1 TO 500")
    timeline_y=$((timeline_y + 19 * scale))
    column_x() { echo $((timeline_x + $1 * scale + scale / 2)); }
    xdotool mousemove "$(column_x 152)" "$timeline_y" click 1
    sleep 0.3
    expect_moment $(((2 * 152 + 1) * 500 / 608)) "a click on the timeline"
    xdotool mousemove "$(column_x 285)" "$timeline_y" mousedown 1
    sleep 0.2
    xdotool mousemove "$(column_x 60)" "$timeline_y"
    sleep 0.2
    xdotool mouseup 1
    sleep 0.3
    expect_moment $(((2 * 60 + 1) * 500 / 608)) "a drag along the timeline"
    keys Home
    panel_text >"$work_dir/status"
    frame=$(sed -n 's/^FRAME \([0-9]*\), IN CONTEST 1$/\1/p' "$work_dir/status")
    [ -n "$frame" ] || fail "Home: not at the contest's first frame: $(cat "$work_dir/status")"
    expect_moment "$frame" "Home"
    quit_explorer
    ;;
fast)
    start_xvfb 1280x720
    start_explorer --seed 42 --speed max
    started=$(now_ms)
    sleep 3
    name=$(save_picture)
    elapsed=$(($(now_ms) - started))
    frames=${name#organisms-42-}
    frames=${frames%.png}
    lab_started=$(now_ms)
    lab_png 42 "$frames" "$work_dir/lab.png"
    lab_elapsed=$(($(now_ms) - lab_started))
    cmp -s "$work_dir/lab.png" "$pictures/$name" || fail "frame $frames differs from the lab's"
    echo "as fast as possible: $frames frames in $elapsed ms (at least; from the window's" \
        "appearance), the lab $lab_elapsed ms"
    [ $((elapsed)) -le $((2 * lab_elapsed + 300)) ] || fail "under half the lab's frames per second"
    quit_explorer
    ;;
field)
    # Keys typed into the seed field are the field's: q and Esc there never quit, Esc empties
    # it, and Enter runs what the one seed rule takes, or says why not.
    start_xvfb 1280x720
    start_explorer --seed 7 --paused
    keys 4 2 q
    running "$pid" || fail "q typed into the seed field quit the explorer"
    panel_text | grep -qF "SEED: 42q_" ||
        fail "the field does not show what was typed: $(panel_text)"
    keys Escape
    running "$pid" || fail "Esc in the seed field quit the explorer"
    panel_text | grep -qF "SEED: TYPE" ||
        fail "Esc left the field: $(panel_text)"
    keys 0 0 0 0 0 4 2 Return
    name=$(save_picture)
    [ "$name" = organisms-42-1.png ] || fail "0000042 then Enter saved $name"
    # Twenty presses between frames, each one frame.
    xdotool key --delay 1 $(printf 'period %.0s' $(seq 20))
    sleep 1.5
    name=$(save_picture)
    [ "$name" = organisms-42-21.png ] || fail "twenty steps from frame 1 saved $name"
    # shellcheck disable=SC2046
    keys $(printf '%s ' $(seq 1 9) $(seq 1 9) $(seq 1 9) | sed 's/ $//') Return
    grep -qF 'organisms-explorer: seed field: "123456789123456789123456789"' "$work_dir/err" ||
        fail "a seed too large was not refused on standard error: $(cat "$work_dir/err")"
    grep -q 'is not a whole number from 0 to 65535$' "$work_dir/err" || fail "$(cat "$work_dir/err")"
    panel_text | grep -qxF "A SEED IS A WHOLE NUMBER, 0 TO 65535" ||
        fail "the panel does not say why: $(panel_text)"
    [ "$(xdotool getwindowname "$window")" = "organisms explorer - seed 42" ] ||
        fail "a refused seed started a run"
    quit_explorer
    ;;
lost)
    # A window destroyed by another program or a display gone: one line and status 1.
    for way in destroy "kill client" "stop server"; do
        start_xvfb 1280x720
        start_explorer --seed 5
        case $way in
        destroy) "$CLOSE_REQUEST" --destroy "$window" ;;
        "kill client") xdotool windowkill "$window" ;;
        "stop server") kill "$xvfb_pid" ;;
        esac
        status=0
        wait_exit "$pid" 5 || status=$?
        [ "$status" = 1 ] || fail "$way: exit status $status, not 1"
        expected="organisms-explorer: lost the connection to the display"
        [ "$way" = destroy ] && expected="organisms-explorer: the window was destroyed by another program"
        [ "$(cat "$work_dir/err")" = "$expected" ] || fail "$way: standard error is \"$(cat "$work_dir/err")\""
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    done
    # Help that cannot be written is an error, and says so.
    status=0
    "$EXPLORER" --help >/dev/full 2>"$work_dir/err" || status=$?
    [ "$status" = 1 ] || fail "--help on a full device: status $status"
    grep -qx 'organisms-explorer: cannot write the help: No space left on device' "$work_dir/err" ||
        fail "--help on a full device: $(cat "$work_dir/err")"
    ;;
full)
    # A save on a full disk gives the reason, on the panel and on standard error, and leaves
    # nothing behind.
    explorer_dir=$work_dir/full
    mkdir "$explorer_dir"
    if ! mount -t tmpfs -o size=64k tmpfs "$explorer_dir" 2>/dev/null; then
        echo "skipped: no small file system can be mounted here (it takes root)"
        exit 0
    fi
    # Whatever happens, the explorer ends before its folder is unmounted.
    trap 'kill "${pid:-}" 2>/dev/null || true; wait "${pid:-}" 2>/dev/null || true
          umount "$explorer_dir" 2>/dev/null || true; cleanup' EXIT
    head -c 1M /dev/zero >"$explorer_dir/filler" 2>/dev/null || true
    start_xvfb 1280x720
    # No pictures folder named: the current folder.
    export XDG_PICTURES_DIR=
    start_explorer --seed 7 --paused
    keys s
    sleep 0.5
    grep -qxF "organisms-explorer: cannot write $explorer_dir/organisms-7-1.png: No space left on device" \
        "$work_dir/err" || fail "standard error: $(cat "$work_dir/err")"
    panel_text >"$work_dir/status"
    # Wrapped at spaces and after slashes, and whole.
    [ "$(panel_message "$work_dir/status")" = \
        "$(echo "NOT SAVED: cannot write $explorer_dir/organisms-7-1.png No space left on device" | tr -d ' ')" ] ||
        fail "the panel does not give the whole path and reason: $(cat "$work_dir/status")"
    [ "$(ls -A "$explorer_dir")" = filler ] || fail "a save on a full disk left $(ls -A "$explorer_dir")"
    quit_explorer
    ;;
pictures)
    # Saved where the desktop's user-dirs.dirs says pictures go, in a folder of their own made
    # for them; a pictures folder that cannot be used is named on the panel with the reason.
    start_xvfb 1280x720
    export HOME=$work_dir/home
    mkdir -p "$HOME" "$work_dir/config"
    echo 'XDG_PICTURES_DIR="$HOME/Bilder"' >"$work_dir/config/user-dirs.dirs"
    unset XDG_PICTURES_DIR
    start_explorer --seed 3 --paused
    pictures=$HOME/Bilder/organisms
    name=$(save_picture)
    [ "$name" = organisms-3-1.png ] || fail "saved $name"
    panel_text >"$work_dir/status"
    [ "$(panel_message "$work_dir/status")" = "SAVED$pictures/organisms-3-1.png" ] ||
        fail "the panel does not name the file in full: $(cat "$work_dir/status")"
    quit_explorer
    touch "$work_dir/not-a-folder"
    export XDG_PICTURES_DIR=$work_dir/not-a-folder
    start_explorer --seed 3 --paused
    keys s
    grep -qxF "organisms-explorer: cannot make the folder $work_dir/not-a-folder/organisms: Not a directory" \
        "$work_dir/err" || fail "standard error: $(cat "$work_dir/err")"
    panel_text >"$work_dir/status"
    [ "$(panel_message "$work_dir/status")" = \
        "$(echo "NOT SAVED: cannot make the folder $work_dir/not-a-folder/organisms Not a directory" | tr -d ' ')" ] ||
        fail "the panel does not give the whole folder and reason: $(cat "$work_dir/status")"
    quit_explorer
    ;;
fullscreen)
    # F fills the screen and F again gives back the window as it was, with a window manager
    # (which does it when asked) and without one (where the window does it itself).
    geometry() {
        eval "$(xdotool getwindowgeometry --shell "$window")"
        echo "${WIDTH}x$HEIGHT+$X+$Y"
    }
    for manager in none openbox; do
        start_xvfb 1280x720
        if [ "$manager" = openbox ]; then
            command -v openbox >/dev/null || fail "openbox is not installed (tools/install-deps)"
            openbox --sm-disable >"$work_dir/openbox.log" 2>&1 &
            for _ in $(seq 250); do
                xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
                sleep 0.02
            done
            xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || fail "openbox did not start"
        fi
        start_explorer --seed 4
        windowed=$(geometry)
        keys f
        sleep 0.5
        full=$(geometry)
        [ "${full%%+*}" = 1280x720 ] || fail "$manager: F made the window $full, not 1280x720"
        keys f
        sleep 0.5
        [ "$(geometry)" = "$windowed" ] || fail "$manager: F twice made the window $(geometry), not $windowed"
        quit_explorer
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    done
    ;;
quit)
    start_xvfb 1280x720
    for key in Escape q close; do
        start_explorer --seed 3
        xprop -id "$window" -notype 32c _NET_WM_ICON | grep -q '^_NET_WM_ICON = 48, 48,' ||
            fail "the window has no 48 x 48 icon"
        if [ "$key" = close ]; then
            "$CLOSE_REQUEST" "$window"
        else
            xdotool key "$key"
        fi
        status=0
        wait_exit "$pid" 5 || status=$?
        [ "$status" = 0 ] || fail "$key: exit status $status"
    done
    ;;
tree)
    # Seed 42 run flat out to a full table, T and a pause: the tree's title, a click on a dead
    # node where lines part inspects it, and the CPU at 1x with the tree shown.
    start_xvfb 1280x720
    start_explorer --seed 42 --speed max
    sleep 2
    keys t space
    panel_text >"$work_dir/tree"
    grep -qE '^TREE OF THE LIVING' "$work_dir/tree" || fail "no tree: $(head -n 1 "$work_dir/tree")"
    import -window root "$work_dir/tree.png"
    [ -z "${ORGANISMS_SCREENSHOTS:-}" ] || cp "$work_dir/tree.png" "$ORGANISMS_SCREENSHOTS/explorer-tree-window.png"
    # A hollow 5 x 5 square: a dead organism where lines part, in the tree's part of the panel
    # (320 x 180 at x1, its title a cell in from its left and a pixel down).
    read -r tree_x tree_y _ < <(panel_at "TREE OF THE LIVING")
    tree_x=$((tree_x - 8)) tree_y=$((tree_y - 1))
    node=$(import -window root -crop "320x180+$tree_x+$tree_y" +repage -depth 8 rgb:- |
        python3 -c '
import sys
data = sys.stdin.buffer.read()
at = lambda x, y: data[3 * (y * 320 + x):3 * (y * 320 + x) + 3]
black = bytes(3)
for y in range(20, 176):
    for x in range(2, 318):
        rim = {at(x + dx, y + dy) for dx in range(-2, 3) for dy in (-2, 2)} |               {at(x + dx, y + dy) for dx in (-2, 2) for dy in range(-2, 3)}
        inside = {at(x + dx, y + dy) for dx in range(-1, 2) for dy in range(-1, 2)}
        if len(rim) == 1 and black not in rim and inside == {black}:
            print(x, y)
            sys.exit(0)
sys.exit(1)') || fail "no dead node in the tree"
    read -r x y <<<"$node"
    xdotool mousemove $((tree_x + x)) $((tree_y + y)) click 1
    sleep 0.3
    panel_text >"$work_dir/inspector"
    grep -qE '^ORGANISM #[0-9]+ \(DEAD\) IN SLOT [0-9]+$' "$work_dir/inspector" &&
        grep -qE '^AGE: [0-9]+ FRAMES? \(BORN IN FRAME [0-9]+\)$' "$work_dir/inspector" ||
        fail "the node at ($x, $y) inspected: $(tr '\n' '|' <"$work_dir/inspector")"
    keys minus minus minus minus minus space
    sleep 1
    ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
    before=$(ticks)
    sleep 5
    used=$(($(ticks) - before))
    percent=$((used * 100 * 100 / ($(getconf CLK_TCK) * 5)))
    echo "CPU at 1x with the tree shown: $((percent / 100)).$(printf %02d $((percent % 100))) % of one core over 5 s"
    [ "$percent" -le 500 ] || fail "over 5 % of one core with the tree shown"
    quit_explorer
    ;;
cpu)
    # CPU time of the explorer at 1x over ten seconds, from /proc (user + system).
    start_xvfb 1280x720
    start_explorer --seed 11
    sleep 1
    ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
    before=$(ticks)
    sleep 10
    used=$(($(ticks) - before))
    per_second=$(getconf CLK_TCK)
    percent=$((used * 100 * 100 / (per_second * 10)))
    echo "CPU at 1x: $((percent / 100)).$(printf %02d $((percent % 100))) % of one core over 10 s"
    [ "$percent" -le 500 ] || fail "over 5 % of one core"
    # Paused, nothing changes, so nothing may wake the program: CPU time of every thread in
    # nanoseconds, and its wake-ups (context switches).
    keys space
    sleep 1
    nanoseconds() { cat /proc/"$pid"/task/*/schedstat | awk '{ sum += $1 } END { print sum }'; }
    switches() { cat /proc/"$pid"/task/*/status | awk '/ctxt_switches/ { sum += $2 } END { print sum }'; }
    before=$(nanoseconds)
    woken=$(switches)
    sleep 10
    used=$(($(nanoseconds) - before))
    woken=$(($(switches) - woken))
    echo "CPU paused: $((used / 1000)) us over 10 s, $woken wake-ups"
    [ "$used" -lt 10000000 ] || fail "paused, over 0.1 % of one core"
    quit_explorer
    ;;
panel)
    # The panel read back by the font at the screens people have and in a tall and a wide
    # window: glyphs of 16 pixels at least on 1080 lines and more, rows 1.25 glyphs apart at
    # least, and every word whole: one the program holds (or a number, or a piece of the path
    # it saved to), the path whole when its lines are joined, and the lines it draws whole.
    words=$work_dir/words
    # Short words may sit in the code as immediates: the whole program is read.
    strings -n 2 "$EXPLORER" |
        tr -c "A-Za-z0-9'\n" '\n' | tr a-z A-Z | sort -u >"$words"
    "$LAB" run --seed 9 --frames 40 --table "$work_dir/table.csv"
    read -r x y < <(awk -F, 'NR > 1 && $2 == 40 && $10 == 1 { print $5, $6; exit }' "$work_dir/table.csv")
    for setting in 1280x720 1366x768 1920x1080:16 2560x1440:16 1920x1440:0:700x1400 3200x1000:0:3000x800; do
        IFS=: read -r screen least size <<<"$setting"
        start_xvfb "$screen"
        start_explorer --seed 9 --frame 40
        if [ -n "$size" ]; then
            xdotool windowmove "$window" 0 0 windowsize "$window" "${size%x*}" "${size#*x}"
            sleep 0.5
        fi
        name=$(save_picture)
        panel_text --metrics >"$work_dir/metrics"
        read -r _ glyph _ pitch <"$work_dir/metrics"
        if [ -z "$size" ]; then
            # Opened at a whole factor, the picture at the top left at the text's factor.
            click_picture "$x" "$y" $((glyph / 8))
            panel_text | grep -q '^ORGANISM #' || fail "$screen: the click on ($x, $y) inspected nothing"
        fi
        panel_text >"$work_dir/panel"
        eval "$(xdotool getwindowgeometry --shell "$window")"
        shown="$screen${size:+, window $size}: ${WIDTH}x$HEIGHT, glyph $glyph, pitch $pitch"
        echo "$shown"
        import -window root "$work_dir/panel.png"
        [ -z "${ORGANISMS_SCREENSHOTS:-}" ] ||
            cp "$work_dir/panel.png" "$ORGANISMS_SCREENSHOTS/explorer-panel-${size:-$screen}.png"
        [ "$glyph" -ge "${least:-8}" ] || fail "$shown: glyphs under ${least:-8} pixels"
        [ $((4 * pitch)) -ge $((5 * glyph)) ] || fail "$shown: rows closer than 1.25 glyphs"
        path="$pictures/$name"
        tr -c "A-Za-z0-9'/._\n-" ' ' <"$work_dir/panel" | tr ' ' '\n' | grep . |
            while read -r word; do
                case $word in
                *[/.]*) [[ "$path" == *"$word"* ]] || fail "$shown: \"$word\" is no part of $path" ;;
                *)
                    word=${word#[-+]}
                    [[ -z "$word" || "$word" =~ ^[0-9]+[xX]?$ ]] || grep -qxF "$word" "$words" ||
                        fail "$shown: \"$word\" is no word the panel draws: $(tr '\n' '|' <"$work_dir/panel")"
                    ;;
                esac
            done
        # The message's lines are those of its column: the runs that start where it starts.
        panel_text --where >"$work_dir/where"
        column=$(awk '$3 == "SAVED" { print $1; exit }' "$work_dir/where")
        awk -v x="$column" '$1 == x { $1 = ""; $2 = ""; print }' "$work_dir/where" | tr -d ' \n' |
            grep -qF "SAVED$path" || fail "$shown: the saved path is not whole: $(cat "$work_dir/panel")"
        for line in "SEED 9, CONTEST 1" "FRAME 40, IN CONTEST 40" "SPEED 1x, PAUSED" \
            "TIMELINE, FRAMES 1 TO 40" "LIVING 3, BIRTHS 0, DEATHS 1" \
            "DIAGONALS: -10 TO WIN A FIGHT" "SEED: TYPE" "SAVE PNG"; do
            grep -qxF "$line" "$work_dir/panel" || fail "$shown: no whole \"$line\": $(tr '\n' '|' <"$work_dir/panel")"
        done
        quit_explorer
        kill "$xvfb_pid"
        wait "$xvfb_pid" 2>/dev/null || true
    done
    ;;
*) fail "unknown case $case_name" ;;
esac
