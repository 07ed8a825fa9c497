// Waits until a program's window on $DISPLAY has been drawn: a viewable top-level window with
// its title whose contents hold at least three colours, polled every millisecond.
//
//   waitdrawn TITLE               only waits, for a program started elsewhere
//   waitdrawn TITLE COMMAND...    starts COMMAND and ends it once its window is drawn, so that
//                                 a timer around it (hyperfine) measures the start-up
//
// It fails when no such window comes within two minutes (a program under callgrind is slow).

#include "program.h"
#include "xwindows.h"

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: waitdrawn TITLE [COMMAND...]\n");
        return 2;
    }
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "waitdrawn: cannot open the display\n");
        return 1;
    }
    const pid_t pid = argc > 2 ? spawn(std::vector<std::string>(argv + 2, argv + argc)) : 0;
    const Window window = waitForPaintedWindow(display, argv[1], std::chrono::minutes(2));
    end(pid);
    XCloseDisplay(display);
    if (!window) {
        std::fprintf(stderr, "waitdrawn: %s showed no window\n", argv[1]);
        return 1;
    }
    return 0;
}
