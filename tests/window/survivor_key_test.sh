#!/usr/bin/env bash
# A key pressed during the survivor screen's ten seconds neither cuts the screen short nor is
# lost: it ends the program at the key test of the next contest's first frame, after that frame
# has been drawn in full. The window run's call log must equal, call for call, the headless run
# whose key comes at exactly that frame. Meanwhile the survivor screen is on show.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

# With this seed the first contest ends after 8 frames.
seed=1331
"$LAB" run --seed "$seed" --frames 200 --log "$work_dir/long.log"
frames_before=$(awk '/^sleep 10$/ {print frames + 0; exit} /^kbhit / {frames++}' \
    "$work_dir/long.log")
[ -n "$frames_before" ] || fail "seed $seed shows no survivor screen within 200 frames"
first_frame=$((frames_before + 1))
"$LAB" run --seed "$seed" --frames "$first_frame" --log "$work_dir/expected.log"

start_xvfb 1400x1000
"$PROBE" "$seed" "$work_dir/window.log" >"$work_dir/out" 2>"$work_dir/err" &
pid=$!
window=$(wait_for_window "$pid")
wait_for_line "$work_dir/out" "waiting 10000 ms" 10
# When the line was written (the file's last change), not when this shell saw it: on a busy
# machine that may be much later.
announced_at=$(date -r "$work_dir/out" +%s%3N)
sleep 0.3
import -window root "$work_dir/survivor.png"
xdotool key space
key_at=$(now_ms)

status=0
wait_exit "$pid" 15 || status=$?
ended_at=$(now_ms)
after_key=$((ended_at - key_at))
after_wait=$((ended_at - announced_at))
[ "$status" = 0 ] || fail "exit status $status, not 0"
echo "ok: exit status 0, $after_key ms after the key, $after_wait ms after the wait began"
# The key came early in the ten seconds: the rest of the wait must still be served, and the
# program then ends at the next contest's first frame.
[ "$after_wait" -ge 9500 ] && [ "$after_key" -le 11000 ] ||
    fail "ended $after_wait ms into the wait, not when the survivor screen was over"
cmp -s "$work_dir/expected.log" "$work_dir/window.log" || {
    diff "$work_dir/expected.log" "$work_dir/window.log" | head -n 20 >&2
    fail "the window run's calls differ from a run whose key comes at frame $first_frame"
}
echo "ok: the key was found at frame $first_frame, the first of the next contest, drawn in full"

# The survivor frame, rectangle(100, 100, 300, 300) in white, doubled from (60, 20); white
# nowhere else (the caption lies inside it). Outside the frame all is black: the screen was
# cleared, and no pixel of the contest before may be left over from updating only the changes.
white_box=$(convert "$work_dir/survivor.png" -fill black +opaque white -format '%@' info:)
[ "$white_box" = 402x402+260+220 ] || fail "white pixels span $white_box, not the survivor frame"
outside=$(convert "$work_dir/survivor.png" -fill black -draw "rectangle 260,220 661,621" \
    -format '%[max]' info:)
[ "$outside" = 0 ] || fail "pixels outside the survivor frame are not black"
echo "ok: the survivor screen was shown during the wait, and nothing else"
