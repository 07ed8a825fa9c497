// How long after a new minute begins each clock shows it: the programs run side by side on
// one private X display (Xvfb, no window manager), several instances of each started at
// random moments so that their load phases differ, and every repaint is taken from the X
// server's damage events against the system clock. Per program: the lag of the first repaint
// after each minute began, as median, 99th percentile and maximum.
//
//   fliplag [--flips N] [--instances K] [--json FILE] -- TITLE COMMAND... [-- TITLE COMMAND...]
//
// Each round starts K instances of every program and watches whole minutes until it has
// N flips per program or the round's minutes are up (two per round), then starts anew.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <X11/extensions/Xdamage.h>

#include "jsonline.h"
#include "program.h"
#include "xvfbserver.h"
#include "xwindows.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <poll.h>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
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

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const double rank = p * (values.size() - 1);
    const size_t low = size_t(std::floor(rank));
    const size_t high = std::min(low + 1, values.size() - 1);
    return values[low] + (values[high] - values[low]) * (rank - low);
}

} // namespace

int main(int argc, char **argv)
{
    int flips = 20;
    int instances = 4;
    std::string jsonPath;
    std::vector<Program> programs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--flips" && i + 1 < argc)
            flips = std::atoi(argv[++i]);
        else if (arg == "--instances" && i + 1 < argc)
            instances = std::atoi(argv[++i]);
        else if (arg == "--json" && i + 1 < argc)
            jsonPath = argv[++i];
        else if (!Program::take(argc, argv, i, programs)) {
            programs.clear();
            break;
        }
    }
    if (programs.empty() || flips < 1 || instances < 1) {
        std::fprintf(stderr,
                     "usage: fliplag [--flips N] [--instances K] [--json FILE] -- TITLE "
                     "COMMAND... [-- TITLE COMMAND...]\n");
        return 2;
    }

    std::vector<std::vector<double>> lags(programs.size());
    XvfbServer xvfb;
    if (!xvfb.start("1024x768x24")) {
        std::fprintf(stderr, "fliplag: %s\n", xvfb.error().c_str());
        return 1;
    }
    const std::string displayName = xvfb.display();
    Display *display = XOpenDisplay(displayName.c_str());
    int eventBase = 0, errorBase = 0;
    if (!display || !XDamageQueryExtension(display, &eventBase, &errorBase)) {
        std::fprintf(stderr, "fliplag: no display with the damage extension at %s\n",
                     displayName.c_str());
        xvfb.stop();
        return 1;
    }

    std::mt19937 random(std::random_device{}());
    auto enough = [&] {
        return std::all_of(lags.begin(), lags.end(),
                           [&](const std::vector<double> &l) { return int(l.size()) >= flips; });
    };
    int round = 0;
    while (!enough()) {
        ++round;
        // Start every instance at its own random moment, so that load phases differ.
        std::vector<Instance> running;
        std::map<Damage, size_t> damages;
        for (int k = 0; k < instances; ++k) {
            for (size_t p = 0; p < programs.size(); ++p) {
                std::this_thread::sleep_for(
                        std::chrono::milliseconds(std::uniform_int_distribution<>(0, 999)(random)));
                Instance in;
                in.program = p;
                in.pid = spawn(programs[p].command, displayName);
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
                    xvfb.stop();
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
                if (getenv("FLIPLAG_DEBUG"))
                    for (double t : in.damagedAt)
                        std::fprintf(stderr, "  damage %.1f\n", t - begins);
                const double lag = after == in.damagedAt.end() ? 1500 : *after - begins;
                lags[in.program].push_back(lag);
                std::fprintf(stderr, "round %d %-8s %.1f ms\n", round,
                             programs[in.program].title.c_str(), lag);
                in.damagedAt.clear();
            }
        }
        for (const Instance &in : running)
            end(in.pid);
    }
    XCloseDisplay(display);
    xvfb.stop();

    std::ofstream json;
    if (!jsonPath.empty())
        json.open(jsonPath);
    std::printf("new minute shown, ms after it began (%d rounds of %d instances each)\n", round,
                instances);
    std::printf("%-10s %6s %8s %8s %8s\n", "", "flips", "median", "p99", "max");
    for (size_t i = 0; i < programs.size(); ++i) {
        const std::vector<double> &l = lags[i];
        const double median = percentile(l, 0.5), p99 = percentile(l, 0.99),
                     max = percentile(l, 1.0);
        std::printf("%-10s %6zu %8.1f %8.1f %8.1f\n", programs[i].title.c_str(), l.size(), median,
                    p99, max);
        if (json.is_open())
            json << JsonLine()
                            .add("metric", "flip lag")
                            .add("unit", "ms")
                            .add("program", programs[i].title)
                            .add("median", median)
                            .add("p99", p99)
                            .add("max", max)
                            .add("flips", double(l.size()))
                            .str();
    }
    return 0;
}
