# Shared by the window tests and the window measurements (sourced, not run).
# A private X server, the program's window, and millisecond timing.

# The program as users start it: none of SDL's settings from the caller's environment.
unset SDL_RENDER_DRIVER SDL_FRAMEBUFFER_ACCELERATION SDL_VIDEODRIVER WAYLAND_DISPLAY

work_dir=$(mktemp -d "${TMPDIR:-/tmp}/organisms-window.XXXXXX")
xvfb_pid=
cleanup() {
    local pid
    for pid in $(jobs -p); do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$work_dir"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}
set -E
trap 'echo "FAIL: line $LINENO: ${BASH_COMMAND%%$'"'"'\n'"'"'*}" >&2' ERR

now_ms() {
    local now=${EPOCHREALTIME/./}
    echo $((now / 1000))
}

# start_xvfb WIDTHxHEIGHT: a server of our own, as DISPLAY. The server picks a display nobody
# holds and names it once it answers, which is quicker and surer than trying numbers when
# other servers come and go.
start_xvfb() {
    local attempt display
    : >"$work_dir/display"
    Xvfb -displayfd 3 -screen 0 "${1}x24" -nolisten tcp -noreset 3>"$work_dir/display" \
        >"$work_dir/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for attempt in $(seq 500); do
        read -r display <"$work_dir/display" || true
        if [ -n "$display" ]; then
            export DISPLAY=":$display"
            return 0
        fi
        running "$xvfb_pid" || break
        sleep 0.02
    done
    kill "$xvfb_pid" 2>/dev/null || true
    fail "no X server could be started: $(tail -n 3 "$work_dir/xvfb.log")"
}

# wait_for_window PID: prints the id of PID's visible window titled "organisms" once it is
# mapped (a key sent earlier would be lost); fails if the program ends first or after 10 s.
wait_for_window() {
    local pid=$1 attempt window
    for attempt in $(seq 500); do
        window=$(xdotool search --onlyvisible --pid "$pid" --name '^organisms$' 2>/dev/null |
            head -n 1 || true)
        if [ -n "$window" ]; then
            echo "$window"
            return 0
        fi
        kill -0 "$pid" 2>/dev/null || fail "the program ended before its window appeared"
        sleep 0.02
    done
    fail "no window after 10 seconds"
}

# start_in PHASE: starts the program, as from a terminal, and returns once it is in PHASE: "frame
# loop", or "survivor screen" (its ten-second wait; a seed whose first contest ends after 8
# frames, through PROBE). Sets pid and window; its output goes to $work_dir/out and err.
start_in() {
    # A shell starts background jobs with SIGINT ignored; a terminal does not.
    if [ "$1" = "frame loop" ]; then
        env --default-signal=INT "$ORGANISMS" >"$work_dir/out" 2>"$work_dir/err" &
    else
        env --default-signal=INT "$PROBE" 1331 >"$work_dir/out" 2>"$work_dir/err" &
    fi
    pid=$!
    window=$(wait_for_window "$pid")
    if [ "$1" = "frame loop" ]; then
        sleep 0.5
    else
        wait_for_line "$work_dir/out" "waiting 10000 ms" 10
        sleep 0.3
    fi
}

# wait_for_line FILE LINE SECONDS: until FILE holds LINE.
wait_for_line() {
    local file=$1 line=$2 attempt
    for attempt in $(seq $(($3 * 50))); do
        grep -qxF "$line" "$file" 2>/dev/null && return 0
        sleep 0.02
    done
    fail "\"$line\" did not appear in $file within $3 s"
}

# running PID: whether PID is alive and not yet a zombie.
running() {
    local stat
    read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
    stat=${stat##*) }
    [ "${stat%% *}" != Z ]
}

# wait_exit PID SECONDS: returns the exit status of PID (a child of this shell), polled every
# 5 ms; if it runs longer than SECONDS it is killed and the test fails.
wait_exit() {
    local pid=$1 deadline=$(($(now_ms) + $2 * 1000)) status=0
    while running "$pid"; do
        if [ "$(now_ms)" -gt "$deadline" ]; then
            kill -KILL "$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || true
            fail "process $pid still running after $2 s"
        fi
        sleep 0.005
    done
    wait "$pid" || status=$?
    return "$status"
}
