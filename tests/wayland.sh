#!/usr/bin/env bash
# wayland.sh TST_WAYLAND VARNELO
# Starts a headless weston on a socket of its own, runs the in-process Wayland test as its
# client, then checks that the real program announces itself with its title and desktop id.
# Ends every process it started.
set -euo pipefail
test_binary=$1 varnelo=$2

runtime=$(mktemp -d)
chmod 700 "$runtime"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$runtime"
}
trap cleanup EXIT
wait_for() { # wait_for SECONDS COMMAND...
    local deadline=$((SECONDS + $1))
    shift
    until "$@" >/dev/null 2>&1; do
        ((SECONDS < deadline)) || { echo "wayland: timed out waiting for: $*" >&2; return 1; }
        sleep 0.05
    done
}

export XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=varnelo-test QT_QPA_PLATFORM=wayland
unset DISPLAY LC_ALL LC_TIME LANGUAGE
export LANG=ja_JP.UTF-8
weston --no-config --backend=headless-backend.so --socket="$WAYLAND_DISPLAY" --idle-time=0 \
    >"$runtime/weston.log" 2>&1 &
pids+=($!)
wait_for 15 test -S "$runtime/$WAYLAND_DISPLAY" || { cat "$runtime/weston.log"; exit 1; }

"$test_binary"

# weston draws no title bars: in a Wayland session with an X display the program starts
# through it (here a display that does not exist, so the start fails and says so), unless
# QT_QPA_PLATFORM or -platform names Wayland.
set +e
choice=$(env -u QT_QPA_PLATFORM XDG_SESSION_TYPE=wayland DISPLAY=:199 timeout 15 "$varnelo" 2>&1)
status=$?
set -e
if [[ $status -eq 1 && "$choice" == *'cannot open the X display ":199"'* ]]; then
    echo "PASS: without title bars from the compositor varnelo starts through the X display"
else
    echo "FAIL: varnelo did not choose the X display (status $status): $choice"
    exit 1
fi

# The real program, with the protocol traffic logged: a toplevel titled Varnelo with the
# desktop id as its app id, configured by the compositor. (libwayland's log names objects
# xdg_surface@12 up to 1.22 and xdg_surface#12 from 1.23 on.) -platform wins over the
# choice above.
env -u QT_QPA_PLATFORM XDG_SESSION_TYPE=wayland DISPLAY=:199 WAYLAND_DEBUG=client \
    "$varnelo" -platform wayland 2>"$runtime/protocol.log" &
pids+=($!)
announced() {
    grep -q 'set_title("Varnelo")' "$runtime/protocol.log" \
        && grep -q 'set_app_id("org.varnelo.Varnelo")' "$runtime/protocol.log" \
        && grep -Eq 'xdg_surface[@#][0-9]+\.configure' "$runtime/protocol.log"
}
if wait_for 15 announced; then
    echo "PASS: varnelo is a Wayland toplevel titled Varnelo with app id org.varnelo.Varnelo"
else
    echo "FAIL: varnelo did not announce itself to the compositor"
    grep -E 'set_title|set_app_id|configure' "$runtime/protocol.log" | head -n 20
    exit 1
fi
