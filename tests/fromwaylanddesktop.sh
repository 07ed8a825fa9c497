#!/usr/bin/env bash
# fromwaylanddesktop.sh TST_PROGRAM VARNELO SCREENSHOT
# The X tests and scripts started from a Wayland desktop whose compositor draws title bars, as
# KDE Plasma's does: a headless sway on wayland-0 in the runtime directory, libwayland's
# default, and the session's variables. The clock must open on their own X display all the
# same, and nothing on the desktop's. Ends every process it started.
set -euo pipefail
tst_program=$1 varnelo=$2 screenshot=$3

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
        ((SECONDS < deadline)) || {
            echo "fromwaylanddesktop: timed out waiting for: $*" >&2
            return 1
        }
        sleep 0.05
    done
}

cat >"$runtime/config" <<'EOF'
xwayland disable
default_border normal
EOF
# sway refuses to run as root; it and its runtime directory then belong to nobody.
as_sway=()
if [[ $(id -u) -eq 0 ]]; then
    chown 65534:65534 "$runtime" "$runtime/config"
    as_sway=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
env -i PATH=/usr/bin:/bin HOME="$runtime" XDG_RUNTIME_DIR="$runtime" WLR_BACKENDS=headless \
    WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    "${as_sway[@]}" sway -c "$runtime/config" >"$runtime/sway.log" 2>&1 &
pids+=($!)
sway_up() {
    compgen -G "$runtime/sway-ipc.*" >/dev/null && compgen -G "$runtime/wayland-?" >/dev/null
}
wait_for 15 sway_up || { cat "$runtime/sway.log" >&2; exit 1; }
sway_socket=$(compgen -G "$runtime/sway-ipc.*" | head -n1)
# sway names its socket wayland-1 and up; KWin's is wayland-0, which a Wayland client finds
# with no display named.
wayland=$(compgen -G "$runtime/wayland-?" | head -n1)
[[ "$wayland" == "$runtime/wayland-0" ]] || ln -s "${wayland##*/}" "$runtime/wayland-0"
# Sets windows to the number of windows on the desktop; fails when swaymsg does.
count_windows() {
    local tree
    tree=$(SWAYSOCK=$sway_socket swaymsg -t get_tree) || return 1
    windows=$(grep -c '"shell":' <<<"$tree" || true)
}

# The desktop's session: its type, its runtime directory with the compositor's socket, its
# display variables (the X display of its XWayland too, here one that does not exist).
export XDG_SESSION_TYPE=wayland XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=wayland-0 DISPLAY=:199
export XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true
unset QT_QPA_PLATFORM

# The fixture first: a clock started with these variables, less the Wayland display as the
# X tests took it away, opens on the desktop.
LANG=ja_JP.UTF-8 env -u WAYLAND_DISPLAY "$varnelo" 2>"$runtime/clock.log" &
clock=$!
pids+=("$clock")
on_desktop() { count_windows && ((windows > 0)); }
off_desktop() { count_windows && ((windows == 0)); }
if ! wait_for 15 on_desktop; then
    echo "FAIL: the imitated desktop does not draw the clock; its log: $(cat "$runtime/clock.log")"
    exit 1
fi
kill "$clock"
wait "$clock" 2>/dev/null || true
wait_for 15 off_desktop

# The end-to-end test's X session and the screenshot script's: each waits for the clock on its
# own X display and fails without it. The test gets what is left of this one's deadline, less
# a minute for the rest.
if [[ -n "${VARNELO_TEST_SECONDS:-}" ]]; then
    export VARNELO_TEST_SECONDS=$((VARNELO_TEST_SECONDS - SECONDS - 60))
    export QTEST_FUNCTION_TIMEOUT=$((VARNELO_TEST_SECONDS * 1000))
fi
"$tst_program" startsWithTheClockAsDescribed rapidPressesAndOpenCloseCycles
"$screenshot" "$varnelo" "$runtime/screenshot.png"
count_windows || { echo "FAIL: swaymsg could not read the desktop's windows"; exit 1; }
if ((windows > 0)); then
    echo "FAIL: a window opened on the desktop: $(SWAYSOCK=$sway_socket swaymsg -t get_tree)"
    exit 1
fi
echo "PASS: from a Wayland desktop the clock opened on the tests' own X displays only"
