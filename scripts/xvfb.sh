# Sourced by the scripts that need a virtual X display of their own (the C++ tests have the
# same in tests/xdisplay.cpp).
#   xdesktop_start GEOMETRY [SECONDS [BACKGROUND]]
#                                  xvfb_start, then metacity as GNOME Flashback has it (its
#                                  settings from metacity.keyfile beside this file, not the
#                                  user's), and waits until it manages the screen; exports
#                                  DISPLAY. With BACKGROUND, a colour, the screen shows it
#                                  behind the windows (ImageMagick)
#   xvfb_start GEOMETRY [SECONDS]  starts Xvfb on a display it picks itself (-displayfd) with
#                                  one screen of GEOMETRY, waits at most SECONDS (20) until it
#                                  names that display, and sets XVFB_DISPLAY (":N") and
#                                  xvfb_pid; on a failure it says why and leaves nothing running
#   xvfb_stop                      ends it: asked first, killed after 5 s
#   on_exit COMMAND                runs COMMAND when the script ends, before the server goes
#   wait_for SECONDS COMMAND...    polls until COMMAND succeeds; false, and says what it waited
#                                  for, after SECONDS
# Sourcing sets the script's EXIT trap, and makes INT, TERM and HUP end the script through it,
# so that the server and whatever was given to on_exit end on every path. It also gives the
# script, and every program it starts, an X session's environment of its own (session.env),
# which cannot reach the desktop it was started from.
# shellcheck shell=bash

xvfb_pid= xvfb_dir= XVFB_DISPLAY= xvfb_wm_pid=
xvfb_on_exit=()
xvfb_here=$(dirname "${BASH_SOURCE[0]}")

# The script and every program it starts run in an X session of their own: the environment
# that session.env lists (as every test's), with a private runtime directory that is also the
# home, and nothing of the desktop it was started from: no display, bus, compositor socket,
# desktop name, Qt theme, scale or font DPI of that desktop.
# shellcheck source=scripts/session.sh
source "$xvfb_here/session.sh"
xvfb_runtime=$(mktemp -d)
chmod 700 "$xvfb_runtime"
session_enter "$xvfb_runtime"
export XDG_SESSION_TYPE=x11

on_exit() { xvfb_on_exit+=("$1"); }

wait_for() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@" >/dev/null 2>&1; do
        ((SECONDS < deadline)) || { echo "${0##*/}: timed out waiting for: $*" >&2; return 1; }
        sleep 0.05
    done
}

xvfb_alive() {
    [[ -n "$xvfb_pid" && -e /proc/$xvfb_pid ]] \
        && [[ "$(awk '{print $3}' "/proc/$xvfb_pid/stat" 2>/dev/null)" != Z ]]
}

# Ends a process: asked first, killed after 5 s.
xvfb_end() {
    local pid=$1 waited=0
    kill "$pid" 2>/dev/null || true
    while [[ -e /proc/$pid && "$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null)" != Z ]]; do
        if ((++waited > 100)); then
            kill -KILL "$pid" 2>/dev/null || true
            break
        fi
        sleep 0.05
    done
    wait "$pid" 2>/dev/null || true
}

xvfb_stop() {
    [[ -z "$xvfb_wm_pid" ]] || xvfb_end "$xvfb_wm_pid"
    xvfb_wm_pid=
    [[ -z "$xvfb_pid" ]] || xvfb_end "$xvfb_pid"
    [[ -z "$xvfb_dir" ]] || rm -rf "$xvfb_dir"
    xvfb_pid= xvfb_dir= XVFB_DISPLAY=
}

xvfb_start() {
    local geometry=$1 seconds=${2:-20}
    xvfb_stop
    xvfb_dir=$(mktemp -d)
    # Made here, not by the server's redirection, which may come after the first look at it.
    : >"$xvfb_dir/display"
    # -noreset: the server would otherwise reset, and name its display again, each time its
    # last client closes.
    Xvfb -displayfd 3 -noreset -screen 0 "$geometry" -nolisten tcp \
        3>"$xvfb_dir/display" 2>"$xvfb_dir/log" &
    xvfb_pid=$!
    local deadline=$((SECONDS + seconds))
    # The number is complete with its newline.
    until [[ "$(wc -l <"$xvfb_dir/display")" -ge 1 ]]; do
        if ((SECONDS >= deadline)) || ! xvfb_alive; then
            echo "${0##*/}: Xvfb named no display within $seconds s: $(cat "$xvfb_dir/log")" >&2
            xvfb_stop
            return 1
        fi
        sleep 0.05
    done
    XVFB_DISPLAY=":$(head -n1 "$xvfb_dir/display")"
}

xvfb_wm_named() {
    local check
    check=$(xprop -root _NET_SUPPORTING_WM_CHECK | grep -o '0x[0-9a-f]*$') \
        && xprop -id "$check" _NET_WM_NAME | grep -q '"Metacity"'
}

xdesktop_start() {
    local seconds=${2:-20}
    xvfb_start "$1" "$seconds" || return 1
    export DISPLAY=$XVFB_DISPLAY
    if [[ -n "${3:-}" ]]; then
        # Set before the window manager starts: its compositor takes the screen as it then is
        # for the desktop. (display sets the root background and then reports a failure of its
        # own; ignored.)
        convert -size 8x8 "xc:$3" "$xvfb_dir/background.png"
        display -window root "$xvfb_dir/background.png" 2>/dev/null || true
    fi
    mkdir -p "$XDG_CONFIG_HOME/glib-2.0/settings"
    cp "$xvfb_here/metacity.keyfile" "$XDG_CONFIG_HOME/glib-2.0/settings/keyfile"
    GSETTINGS_BACKEND=keyfile metacity --sm-disable \
        >"$xvfb_dir/wm.log" 2>&1 &
    xvfb_wm_pid=$!
    # It names itself on its check window once it takes the screen's window requests.
    wait_for "$seconds" xvfb_wm_named || {
        cat "$xvfb_dir/wm.log" >&2
        echo "${0##*/}: metacity did not start" >&2
        return 1
    }
}

xvfb_exit() {
    local status=$? i
    trap - EXIT
    for ((i = ${#xvfb_on_exit[@]} - 1; i >= 0; i--)); do
        eval "${xvfb_on_exit[i]}" || true
    done
    xvfb_stop
    rm -rf "$xvfb_runtime"
    exit "$status"
}
trap xvfb_exit EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM
