#!/usr/bin/env bash
# fromdesktop.sh SESSION BUILD_DIR TESTS VARNELO SCREENSHOT
# The tests and scripts started from a terminal of a desktop session, as contributors start
# them: a live stand-in of that session, with its display, its session bus and its variables
# (desktop name, platform theme, scale, font DPI, another language and zone), then TESTS (a
# CTest regular expression) run by CTest in BUILD_DIR, and the screenshot script that
# `make run` runs without a display. They must pass as they do started bare, and no window of
# theirs may appear on the session's display, nor anything of theirs on its bus. SESSION is one
# of:
#   gnome           GNOME on X11: its variables, and Qt's GTK platform theme installed, with a
#                   user's profile for a large screen (a scale and a font DPI for Qt)
#   plasma-x11      KDE Plasma on X11: its variables with a screen scale and a font DPI for Qt,
#                   and its kdeglobals (Plasma's platform theme where this Qt has one)
#   plasma-wayland  a Wayland desktop whose compositor draws title bars, as KDE Plasma's does:
#                   a headless sway on wayland-0, the default socket of a Wayland client
# Ends every process it started.
set -euo pipefail
session=$1 build=$2 tests=$3 varnelo=$4 screenshot=$5

runtime=$(mktemp -d)
chmod 700 "$runtime"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$runtime"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}
wait_for() { # wait_for SECONDS COMMAND...
    local deadline=$((SECONDS + $1))
    shift
    until "$@" >/dev/null 2>&1; do
        ((SECONDS < deadline)) || {
            echo "fromdesktop: timed out waiting for: $*" >&2
            return 1
        }
        sleep 0.05
    done
}

# The session's home, with its desktop's settings as a user has them.
home=$runtime/home
mkdir -p "$home/.config/gtk-3.0"
printf '[Settings]\ngtk-font-name=Cantarell 11\n' >"$home/.config/gtk-3.0/settings.ini"
printf '[General]\nfont=Noto Sans,10,-1,5,400,0,0,0,0,0,0,0,0,0,0,1\n' >"$home/.config/kdeglobals"

# The session's live display: Xvfb for the X11 sessions, with a watch on every window made on
# it; a headless sway for the Wayland one.
case $session in
gnome | plasma-x11)
    : >"$runtime/display"
    Xvfb -displayfd 3 -noreset -screen 0 1280x800x24 -nolisten tcp 3>"$runtime/display" \
        2>"$runtime/xvfb.log" &
    pids+=($!)
    named() { [[ "$(wc -l <"$runtime/display")" -ge 1 ]]; }
    wait_for 20 named || fail "Xvfb named no display: $(cat "$runtime/xvfb.log")"
    display=":$(head -n1 "$runtime/display")"
    DISPLAY=$display xev -root -event substructure >"$runtime/windows.log" 2>&1 &
    pids+=($!)
    watching() { DISPLAY=$display xprop -root _NET_SUPPORTED >/dev/null; }
    wait_for 10 watching
    ;;
plasma-wayland)
    printf 'xwayland disable\ndefault_border normal\n' >"$runtime/config"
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
    wait_for 15 sway_up || fail "sway did not start: $(cat "$runtime/sway.log")"
    sway_socket=$(compgen -G "$runtime/sway-ipc.*" | head -n1)
    # sway names its socket wayland-1 and up; KWin's is wayland-0, which a Wayland client finds
    # with no display named.
    wayland=$(compgen -G "$runtime/wayland-?" | head -n1)
    [[ "$wayland" == "$runtime/wayland-0" ]] || ln -s "${wayland##*/}" "$runtime/wayland-0"
    SWAYSOCK=$sway_socket swaymsg -t subscribe -m '["window"]' >"$runtime/windows.log" 2>&1 &
    pids+=($!)
    ;;
*)
    fail "no such session: $session"
    ;;
esac

# The session's bus, with a watch on every connection made to it. It starts no service itself:
# what the stand-in's own clock asks for (Qt 6.8 asks the desktop portal) would otherwise come
# up on it at any time later.
cat >"$runtime/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:path=$runtime/bus</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>
<allow own="*"/></policy></busconfig>
EOF
dbus-daemon --config-file="$runtime/bus.conf" --nofork --print-address=3 \
    3>"$runtime/bus.address" >/dev/null 2>&1 &
pids+=($!)
bus_up() { [[ -s "$runtime/bus.address" ]]; }
wait_for 10 bus_up || fail "the session's bus did not start"
bus=$(head -n1 "$runtime/bus.address")
DBUS_SESSION_BUS_ADDRESS=$bus dbus-monitor --session \
    "type='signal',sender='org.freedesktop.DBus',member='NameOwnerChanged'" \
    >"$runtime/bus.log" 2>&1 &
pids+=($!)
monitoring() { grep -q 'member=NameAcquired' "$runtime/bus.log"; }
wait_for 10 monitoring || fail "dbus-monitor did not start: $(cat "$runtime/bus.log")"
# What the watch has seen so far is the watch itself.
bus_lines=$(wc -l <"$runtime/bus.log")

# The session's variables, as its terminal hands them to a contributor's shell.
export HOME=$home DBUS_SESSION_BUS_ADDRESS=$bus XDG_RUNTIME_DIR=$runtime
export LANG=en_US.UTF-8 LANGUAGE=en_US:en TZ=America/Los_Angeles
export XMODIFIERS=@im=ibus QT_IM_MODULE=ibus GTK_IM_MODULE=ibus QT_ACCESSIBILITY=1
unset QT_QPA_PLATFORM
case $session in
gnome)
    export DISPLAY=$display XDG_SESSION_TYPE=x11 XDG_CURRENT_DESKTOP=GNOME
    export XDG_SESSION_DESKTOP=gnome DESKTOP_SESSION=gnome GNOME_SHELL_SESSION_MODE=user
    export XDG_DATA_DIRS=/usr/share/gnome:/usr/local/share:/usr/share
    export XDG_CONFIG_DIRS=/etc/xdg/xdg-gnome:/etc/xdg
    # A user's profile for a large screen.
    export QT_SCALE_FACTOR=1.5 QT_FONT_DPI=144
    ;;
plasma-x11)
    export DISPLAY=$display XDG_SESSION_TYPE=x11 XDG_CURRENT_DESKTOP=KDE
    export XDG_SESSION_DESKTOP=KDE DESKTOP_SESSION=plasma KDE_FULL_SESSION=true
    export KDE_SESSION_VERSION=6 KDE_APPLICATIONS_AS_SCOPE=1
    # Plasma's scale of the screens and a font DPI, as a large screen has them.
    export QT_SCREEN_SCALE_FACTORS='1.5;' QT_AUTO_SCREEN_SCALE_FACTOR=0 QT_FONT_DPI=144
    export QT_QPA_PLATFORMTHEME=kde
    ;;
plasma-wayland)
    # The X display of its XWayland too, here one that does not exist.
    export XDG_SESSION_TYPE=wayland WAYLAND_DISPLAY=wayland-0 DISPLAY=:199
    export XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true KDE_SESSION_VERSION=6
    export DESKTOP_SESSION=plasmawayland QT_QPA_PLATFORMTHEME=kde
    ;;
esac

# Windows made on the session's display, and connections to its bus, since the watch began.
windows_made() {
    case $session in
    plasma-wayland) grep -c '"change": *"new"' "$runtime/windows.log" || true ;;
    *) grep -c '^CreateNotify' "$runtime/windows.log" || true ;;
    esac
}
# A connection shows as its unique name (":1.5") coming or going.
bus_clients() {
    tail -n +"$((bus_lines + 1))" "$runtime/bus.log" \
        | awk '/member=NameOwnerChanged/ { getline; if ($2 ~ /^":/) n++ } END { print n + 0 }'
}

# The stand-in first: a clock started with these variables opens on the session's display and
# reaches its bus, so that the checks below would see a test that did the same.
env -u LANGUAGE LANG=ja_JP.UTF-8 "$varnelo" 2>"$runtime/clock.log" &
clock=$!
pids+=("$clock")
on_desktop() { (($(windows_made) > 0)); }
wait_for 15 on_desktop \
    || fail "the stand-in session does not show the clock; its log: $(cat "$runtime/clock.log")"
kill "$clock"
wait "$clock" 2>/dev/null || true
made=$(windows_made)
bus_lines=$(wc -l <"$runtime/bus.log")
echo "PASS: the stand-in $session session shows a clock started from it"

# The tests, each in a session of its own, and the screenshot script, which waits for the
# clock on a display of its own.
status=0
ctest --test-dir "$build" -R "$tests" --output-on-failure || status=$?
((status == 0)) || fail "tests failed when started from the $session session"
"$screenshot" "$varnelo" "$runtime/screenshot.png" \
    || fail "the screenshot script failed when started from the $session session"

if (($(windows_made) > made)); then
    fail "$(($(windows_made) - made)) windows were made on the $session session's display: $(tail -n 20 "$runtime/windows.log")"
fi
if (($(bus_clients) > 0)); then
    fail "the $session session's bus saw $(bus_clients) connections come or go: $(tail -n +"$((bus_lines + 1))" "$runtime/bus.log" | head -n 20)"
fi
echo "PASS: started from the $session session, the tests passed and nothing of theirs reached it"
