#!/usr/bin/env bash
# Losing the screen while running: another program destroying the window, killing the program's
# connection to the X server, or the X server going away. Each ends the program within half a
# second, from the frame loop and from the survivor screen's ten-second wait alike, with one line
# on standard error saying what happened and status 1. An empty SDL_VIDEODRIVER is no choice of
# driver: the program runs in its window as when it is unset.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

limit_ms=500
window_gone="organisms: the window was destroyed by another program"
display_gone="organisms: lost the connection to the display"

# Each case: how the screen is lost, then the line expected.
cases=(
    "destroy|$window_gone"
    "kill client|$display_gone"
    "stop server|$display_gone"
)
for phase in "frame loop" "survivor screen"; do
    for entry in "${cases[@]}"; do
        way=${entry%%|*}
        printf '%s\n' "${entry#*|}" >"$work_dir/expected"
        start_xvfb 800x600
        start_in "$phase"
        start=$(now_ms)
        case $way in
        destroy) "$CLOSE_REQUEST" --destroy "$window" ;;
        "kill client") xdotool windowkill "$window" ;;
        "stop server") kill "$xvfb_pid" ;;
        esac
        status=0
        wait_exit "$pid" 5 || status=$?
        latency=$(($(now_ms) - start))
        printf '%-16s %-12s exit status %d after %3d ms\n' "$phase" "$way" "$status" "$latency"
        [ "$status" = 1 ] || fail "$way during the $phase: exit status $status, not 1"
        cmp -s "$work_dir/expected" "$work_dir/err" ||
            fail "$way during the $phase: standard error is \"$(cat "$work_dir/err")\""
        [ "$latency" -le "$limit_ms" ] || fail "$way during the $phase: $latency ms, over $limit_ms"
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    done
done

start_xvfb 800x600
SDL_VIDEODRIVER= "$ORGANISMS" >"$work_dir/out" 2>"$work_dir/err" &
pid=$!
wait_for_window "$pid" >/dev/null
xdotool key space
wait_exit "$pid" 2 || fail "an empty SDL_VIDEODRIVER: exit status $? after a key"
echo "ok: an empty SDL_VIDEODRIVER: the window as usual, a key ends it"
