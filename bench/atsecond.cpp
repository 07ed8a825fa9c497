// The flip bench's floor: an X client that does nothing but wake at each whole second of the
// wall clock, on an absolute timer with no slack, and draw when the minute changed. What it
// shows is the least any clock can show on this machine: the kernel's wake-up, the X server's
// and the bench's own delivery. No toolkit, no text layout.
//
//   atsecond [TITLE]

#include <X11/Xlib.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <sys/prctl.h>

int main(int argc, char **argv)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "atsecond: cannot open the display\n");
        return 1;
    }
    const int screen = DefaultScreen(display);
    const Window window
            = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 89, 61, 0,
                                  BlackPixel(display, screen), WhitePixel(display, screen));
    XStoreName(display, window, argc > 1 ? argv[1] : "atsecond");
    XMapWindow(display, window);
    const GC gc = XCreateGC(display, window, 0, nullptr);
    prctl(PR_SET_TIMERSLACK, 1UL);

    long shownMinute = -1;
    for (;;) {
        timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        const long minute = long(now.tv_sec / 60);
        if (minute != shownMinute) {
            shownMinute = minute;
            // A bar as long as the minute of the hour: every minute paints a new picture.
            XClearWindow(display, window);
            XFillRectangle(display, window, gc, 4, 24, unsigned(1 + minute % 60), 12);
            XFlush(display);
        }
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
        }
        const timespec next{now.tv_sec + 1, 0};
        while (clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &next, nullptr) == EINTR) { }
    }
}
