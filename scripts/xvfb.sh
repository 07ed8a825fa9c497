# Sourced by the scripts that need a virtual X display of their own.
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
# script, and every program it starts, an X session's environment that cannot reach the
# desktop it was started from.
# shellcheck shell=bash

xvfb_pid= xvfb_dir= XVFB_DISPLAY=
xvfb_on_exit=()

# Qt takes a Wayland session type as the word to use Wayland, and so does the clock's own check
# of the compositor; a Wayland client with no display named connects to wayland-0 in the
# runtime directory, the desktop's own (a GTK program the window manager starts, say). So no
# display variable, an X session's type, and a runtime directory without a compositor in it.
# The desktop's session bus stays where it was, also when only its runtime directory said where.
unset DISPLAY WAYLAND_DISPLAY WAYLAND_SOCKET QT_QPA_PLATFORM
export XDG_SESSION_TYPE=x11
if [[ -z "${DBUS_SESSION_BUS_ADDRESS:-}" && -S "${XDG_RUNTIME_DIR:-}/bus" ]]; then
    export DBUS_SESSION_BUS_ADDRESS=unix:path=$XDG_RUNTIME_DIR/bus
fi
xvfb_runtime=$(mktemp -d)
export XDG_RUNTIME_DIR=$xvfb_runtime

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

xvfb_stop() {
    if [[ -n "$xvfb_pid" ]]; then
        kill "$xvfb_pid" 2>/dev/null || true
        local waited=0
        while xvfb_alive; do
            if ((++waited > 100)); then
                kill -KILL "$xvfb_pid" 2>/dev/null || true
                break
            fi
            sleep 0.05
        done
        wait "$xvfb_pid" 2>/dev/null || true
    fi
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
