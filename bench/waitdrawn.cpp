// Starts a program on $DISPLAY and ends it as soon as its window has been drawn, so that a
// timer around it (hyperfine) measures the start-up to a painted window.
//
//   waitdrawn TITLE COMMAND...
//
// The window is found by polling the X server every millisecond for a viewable top-level
// window with the title whose contents hold at least three colours; it fails when none
// comes within 20 s.

#include "program.h"
#include "xwindows.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: waitdrawn TITLE COMMAND...\n");
        return 2;
    }
    const char *displayName = std::getenv("DISPLAY");
    Display *display = displayName ? XOpenDisplay(displayName) : nullptr;
    if (!display) {
        std::fprintf(stderr, "waitdrawn: cannot open the display\n");
        return 1;
    }
    const pid_t pid = spawn(std::vector<std::string>(argv + 2, argv + argc), displayName);
    const Window window = waitForPaintedWindow(display, argv[1], std::chrono::seconds(20));
    end(pid);
    XCloseDisplay(display);
    if (!window) {
        std::fprintf(stderr, "waitdrawn: %s showed no window\n", argv[1]);
        return 1;
    }
    return 0;
}
