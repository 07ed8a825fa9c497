#pragma once

// Whether the Wayland compositor that WAYLAND_DISPLAY names (wayland-0 without it) draws the
// windows' title bars itself: it offers zxdg_decoration_manager_v1, as wlroots compositors
// and KDE's do, and GNOME's does not. False as well when no compositor answers within a
// second, which it says on stderr. It asks nothing when WAYLAND_SOCKET is set (false): that
// connection is Qt's.
bool waylandCompositorDrawsTitleBars();
