#pragma once

#include <X11/Xlib.h>

#include <chrono>
#include <string>
#include <vector>

// The top-level windows of an X display as the bench drivers look for them.

// A window's title: _NET_WM_NAME (UTF-8), else WM_NAME.
std::string windowTitle(Display *display, Window window);

// The viewable top-level windows with this title.
std::vector<Window> viewableWindows(Display *display, const std::string &title);

// Whether the window has been drawn: its contents hold at least three colours.
bool drawn(Display *display, Window window);

// Polls every millisecond, at most for `limit`, for a viewable window with the title that has
// been drawn; 0 when none came.
Window waitForPaintedWindow(Display *display, const std::string &title,
                            std::chrono::milliseconds limit);
