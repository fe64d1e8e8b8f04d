#!/usr/bin/env bash
# Closing the window, SIGINT and SIGTERM are not keys: each ends the program within 100 ms with
# status 0, from the frame loop and from the survivor screen's ten-second wait alike. Prints the
# latency of each.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

limit_ms=100

start_xvfb 1400x1000
for phase in "frame loop" "survivor screen"; do
    for way in close SIGINT SIGTERM; do
        start_in "$phase"
        start=$(now_ms)
        case $way in
        close) "$CLOSE_REQUEST" "$window" ;;
        SIGINT) kill -INT "$pid" ;;
        SIGTERM) kill -TERM "$pid" ;;
        esac
        status=0
        wait_exit "$pid" 2 || status=$?
        latency=$(($(now_ms) - start))
        printf '%-16s %-8s exit status %d after %3d ms\n' "$phase" "$way" "$status" "$latency"
        [ "$status" = 0 ] || fail "$way during the $phase: exit status $status, not 0"
        [ "$latency" -le "$limit_ms" ] || fail "$way during the $phase: $latency ms, over $limit_ms"
        [ ! -s "$work_dir/err" ] || fail "$way during the $phase: \"$(cat "$work_dir/err")\""
    done
done
