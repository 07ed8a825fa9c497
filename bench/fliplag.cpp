// How long after a new minute begins each clock shows it: the programs run side by side on
// $DISPLAY (no window manager), several instances of each started at random moments so that
// their load phases differ, and every repaint is taken from the X server's damage events
// against the system clock. It prints one row a flip: "flip lag", "ms", the program's title
// and the lag of the first repaint after the minute began.
//
//   fliplag [--flips N] [--instances K] -- TITLE COMMAND... [-- TITLE COMMAND...]
//
// Each round starts K instances of every program and watches whole minutes until it has
// N flips per program or the round's minutes are up (two per round), then starts anew.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <X11/extensions/Xdamage.h>

#include "program.h"
#include "xwindows.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <poll.h>
#include <random>
#include <thread>
#include <vector>

namespace {

struct Instance
{
    size_t program = 0;
    pid_t pid = 0;
    Window window = 0;
    std::vector<double> damagedAt; // ms since the epoch
};

double nowMs()
{
    return std::chrono::duration<double, std::milli>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
}

// A viewable top-level window with the title that no instance has yet, or 0.
Window newWindow(Display *display, const std::string &wanted, const std::vector<Instance> &taken)
{
    for (Window window : viewableWindows(display, wanted)) {
        if (std::none_of(taken.begin(), taken.end(),
                         [&](const Instance &in) { return in.window == window; }))
            return window;
    }
    return 0;
}

// Damage on the window and everything in it (xclock draws into a child window).
void watch(Display *display, Window window, size_t instance, std::map<Damage, size_t> &damages)
{
    damages[XDamageCreate(display, window, XDamageReportNonEmpty)] = instance;
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i)
            watch(display, children[i], instance, damages);
        if (children)
            XFree(children);
    }
}

} // namespace

int main(int argc, char **argv)
{
    int flips = 20;
    int instances = 4;
    std::vector<Program> programs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--flips" && i + 1 < argc)
            flips = std::atoi(argv[++i]);
        else if (arg == "--instances" && i + 1 < argc)
            instances = std::atoi(argv[++i]);
        else if (!Program::take(argc, argv, i, programs)) {
            programs.clear();
            break;
        }
    }
    if (programs.empty() || flips < 1 || instances < 1) {
        std::fprintf(stderr,
                     "usage: fliplag [--flips N] [--instances K] -- TITLE COMMAND... [-- TITLE "
                     "COMMAND...]\n");
        return 2;
    }

    std::vector<int> counted(programs.size());
    Display *display = XOpenDisplay(nullptr);
    int eventBase = 0, errorBase = 0;
    if (!display || !XDamageQueryExtension(display, &eventBase, &errorBase)) {
        std::fprintf(stderr, "fliplag: no display with the damage extension\n");
        return 1;
    }

    std::mt19937 random(std::random_device{}());
    auto enough = [&] {
        return std::all_of(counted.begin(), counted.end(), [&](int n) { return n >= flips; });
    };
    while (!enough()) {
        // Start every instance at its own random moment, so that load phases differ.
        std::vector<Instance> running;
        std::map<Damage, size_t> damages;
        for (int k = 0; k < instances; ++k) {
            for (size_t p = 0; p < programs.size(); ++p) {
                std::this_thread::sleep_for(
                        std::chrono::milliseconds(std::uniform_int_distribution<>(0, 999)(random)));
                Instance in;
                in.program = p;
                in.pid = spawn(programs[p].command);
                const double deadline = nowMs() + 20000;
                while (!(in.window = newWindow(display, programs[p].title, running))
                       && nowMs() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                if (!in.window) {
                    std::fprintf(stderr, "fliplag: %s showed no window\n",
                                 programs[p].title.c_str());
                    end(in.pid);
                    for (const Instance &started : running)
                        end(started.pid);
                    XCloseDisplay(display);
                    return 1;
                }
                // Side by side: a covered window draws nothing, and is damaged nowhere.
                const int slot = int(running.size());
                XMoveWindow(display, in.window, 10 + slot % 8 * 120, 10 + slot / 8 * 100);
                running.push_back(in);
                watch(display, in.window, running.size() - 1, damages);
            }
        }
        XSync(display, False);
        // Two minutes per round, each at least two seconds ahead.
        const double first = std::ceil((nowMs() + 2000) / 60000) * 60000;
        for (int minute = 0; minute < 2 && !enough(); ++minute) {
            const double begins = first + minute * 60000.0;
            const double until = begins + 1500;
            for (double now = nowMs(); now < until; now = nowMs()) {
                pollfd x{ConnectionNumber(display), POLLIN, 0};
                if (!XPending(display))
                    poll(&x, 1, int(until - now) + 1);
                while (XPending(display)) {
                    XEvent event;
                    XNextEvent(display, &event);
                    const double at = nowMs();
                    if (event.type != eventBase + XDamageNotify)
                        continue;
                    const Damage damage = reinterpret_cast<XDamageNotifyEvent &>(event).damage;
                    if (auto found = damages.find(damage); found != damages.end())
                        running[found->second].damagedAt.push_back(at);
                    XDamageSubtract(display, damage, None, None);
                }
            }
            for (Instance &in : running) {
                const auto after = std::find_if(in.damagedAt.begin(), in.damagedAt.end(),
                                                [&](double t) { return t >= begins; });
                const double lag = after == in.damagedAt.end() ? 1500 : *after - begins;
                ++counted[in.program];
                std::printf("flip lag\tms\t%s\t%.2f\n", programs[in.program].title.c_str(), lag);
                std::fflush(stdout);
                in.damagedAt.clear();
            }
        }
        for (const Instance &in : running)
            end(in.pid);
    }
    XCloseDisplay(display);
    return 0;
}
