#!/usr/bin/env bash
# Where no screen can be had (a headless machine), the program ends at its first drawing call
# with the graphics library's message on a line of its own and status 255, and prints nothing
# else: SDL's invisible stand-in drivers do not count. A driver the user chose does count, even
# an invisible one; an empty SDL_VIDEODRIVER chooses none.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

message="BGI Error: Graphics not initialized (use 'initgraph')"
printf '%s\n' "$message" >"$work_dir/expected"

# A display number that no server serves.
dead=170
while [ -e "/tmp/.X11-unix/X$dead" ] || [ -e "/tmp/.X$dead-lock" ]; do
    dead=$((dead + 1))
done

# Each case: a description, then the environment it adds to a machine with no session at all.
no_screen_cases=(
    "no display|"
    "a display that nobody serves|DISPLAY=:$dead"
    "x11 chosen with no display|SDL_VIDEODRIVER=x11"
    "an empty SDL_VIDEODRIVER, as unset|SDL_VIDEODRIVER="
)
for entry in "${no_screen_cases[@]}"; do
    what=${entry%%|*}
    settings=${entry#*|}
    status=0
    # shellcheck disable=SC2086 # the settings are words on purpose
    env -u DISPLAY -u XDG_RUNTIME_DIR -u WAYLAND_DISPLAY $settings \
        timeout 10 "$ORGANISMS" >"$work_dir/out" 2>"$work_dir/err" || status=$?
    [ "$status" = 255 ] || fail "$what: exit status $status, not 255"
    cmp -s "$work_dir/expected" "$work_dir/err" ||
        fail "$what: standard error is \"$(cat "$work_dir/err")\""
    [ ! -s "$work_dir/out" ] || fail "$what: wrote to standard output"
    echo "ok: $what: status 255 and the message alone"
done

# Chosen by the user, the invisible driver runs the program (until a signal ends it).
env -u DISPLAY -u XDG_RUNTIME_DIR --default-signal=INT SDL_VIDEODRIVER=offscreen \
    "$ORGANISMS" >"$work_dir/out" 2>"$work_dir/err" &
pid=$!
sleep 0.5
kill -TERM "$pid"
status=0
wait_exit "$pid" 2 || status=$?
[ "$status" = 0 ] || fail "offscreen chosen: exit status $status after SIGTERM, not 0"
[ ! -s "$work_dir/err" ] && [ ! -s "$work_dir/out" ] ||
    fail "offscreen chosen: printed \"$(cat "$work_dir/out" "$work_dir/err")\""
echo "ok: offscreen chosen: runs silently, SIGTERM ends it with status 0"
