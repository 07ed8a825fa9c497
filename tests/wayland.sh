#!/usr/bin/env bash
# wayland.sh TST_WAYLAND VARNELO HANDSOCKET
# Starts a headless weston on a socket of its own, runs the in-process Wayland test as its
# client, then checks where the real program starts in a Wayland session whose compositor draws
# no title bars: through an X display of its own (Xvfb), or natively on Wayland; and on a
# socket handed down, as a compositor hands one to a client it starts. Ends every process it
# started.
set -euo pipefail
test_binary=$1 varnelo=$2 handsocket=$3

source "$(dirname "$0")/../scripts/xvfb.sh"
# The runtime directory that xvfb.sh made, private to this script, is the compositor's too.
runtime=$XDG_RUNTIME_DIR
pids=()
on_exit 'for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait "${pids[@]}" 2>/dev/null || true'
fail() { echo "FAIL: $*"; exit 1; }

export WAYLAND_DISPLAY=varnelo-test QT_QPA_PLATFORM=wayland
unset DISPLAY LC_ALL LC_TIME LANGUAGE
export LANG=ja_JP.UTF-8
weston --no-config --backend=headless-backend.so --socket="$WAYLAND_DISPLAY" --idle-time=0 \
    >"$runtime/weston.log" 2>&1 &
pids+=($!)
wait_for 15 test -S "$runtime/$WAYLAND_DISPLAY" || { cat "$runtime/weston.log"; exit 1; }

"$test_binary"

# announced LOG: the program's protocol log shows a toplevel titled Varnelo with the desktop id
# as its app id, configured by the compositor. (libwayland's log names objects xdg_surface@12
# up to 1.22 and xdg_surface#12 from 1.23 on.)
announced() {
    grep -q 'set_title("Varnelo")' "$1" && grep -q 'set_app_id("org.varnelo.Varnelo")' "$1" \
        && grep -Eq 'xdg_surface[@#][0-9]+\.configure' "$1"
}

# Started as a compositor starts a client of its own: WAYLAND_SOCKET alone, no display named,
# no session type. (handsocket unsets WAYLAND_DISPLAY; weston's socket is not wayland-0.)
env -u QT_QPA_PLATFORM -u XDG_SESSION_TYPE WAYLAND_DEBUG=client "$handsocket" "$varnelo" \
    2>"$runtime/handed.log" &
pids+=($!)
wait_for 15 announced "$runtime/handed.log" \
    || fail "on a socket handed down alone varnelo did not start on it: $(grep -v '^\[' "$runtime/handed.log" | head -n 5)"
echo "PASS: on a socket its compositor hands down alone varnelo starts natively on it"

# A descriptor that is no connection: one line that names it, and status 1.
set +e
bad=$(env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY WAYLAND_SOCKET=99 timeout 15 "$varnelo" 2>&1)
status=$?
set -e
[[ $status -eq 1 && "$bad" == 'varnelo: cannot use the Wayland socket "99"' ]] \
    || fail "with a WAYLAND_SOCKET that is no connection: status $status, $bad"
echo "PASS: with a WAYLAND_SOCKET that is no connection varnelo says so and ends with status 1"

# weston draws no title bars: in a Wayland session with an X display the program starts
# through it, falls back to Wayland where that display cannot be opened, and stays on Wayland
# when -platform names it.
xvfb_start 640x480x24
session=(env -u QT_QPA_PLATFORM XDG_SESSION_TYPE=wayland)

on_x() { DISPLAY=$XVFB_DISPLAY xwininfo -root -tree | grep -q '"Varnelo"'; }

"${session[@]}" DISPLAY="$XVFB_DISPLAY" WAYLAND_DEBUG=client "$varnelo" 2>"$runtime/x.log" &
pids+=($!)
wait_for 15 on_x || fail "with an X display varnelo did not start through it: $(head -c 2000 "$runtime/x.log")"
! grep -q 'set_title' "$runtime/x.log" || fail "varnelo opened a Wayland window as well"
echo "PASS: without title bars from the compositor varnelo starts through the X display"

"${session[@]}" DISPLAY=:199 WAYLAND_DEBUG=client "$varnelo" 2>"$runtime/stale.log" &
pids+=($!)
wait_for 15 announced "$runtime/stale.log" \
    || fail "with an X display that cannot be opened varnelo did not start on Wayland: $(grep -v '^\[' "$runtime/stale.log" | head -n 5)"
echo "PASS: where the X display cannot be opened varnelo starts natively on Wayland"

"${session[@]}" DISPLAY="$XVFB_DISPLAY" WAYLAND_DEBUG=client "$varnelo" -platform wayland \
    2>"$runtime/platform.log" &
pids+=($!)
wait_for 15 announced "$runtime/platform.log" || fail "-platform wayland did not start on Wayland"
echo "PASS: -platform wayland wins over the X display"

# A socket handed down wins over the X display too, and the start's question to the compositor
# leaves it to Qt.
"${session[@]}" DISPLAY="$XVFB_DISPLAY" WAYLAND_DEBUG=client "$handsocket" "$varnelo" \
    2>"$runtime/handedx.log" &
pids+=($!)
wait_for 15 announced "$runtime/handedx.log" \
    || fail "on a socket handed down in a session with an X display varnelo did not start on it: $(grep -v '^\[' "$runtime/handedx.log" | head -n 5)"
echo "PASS: a socket handed down wins over the X display"

# Neither display: one line that names both, and status 1.
set +e
both=$("${session[@]}" DISPLAY=:199 WAYLAND_DISPLAY=nosuch timeout 15 "$varnelo" 2>&1)
status=$?
set -e
[[ $status -eq 1 && "$both" == *'cannot open the X display ":199"; cannot open the Wayland display "nosuch"'* ]] \
    || fail "with neither display: status $status, $both"
echo "PASS: with neither display varnelo names both and ends with status 1"
