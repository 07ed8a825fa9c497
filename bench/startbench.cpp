// Side-by-side costs of desktop clocks on one private X display (Xvfb, no window manager):
// start-up to a painted window, memory one second later, and CPU time and wake-ups over an
// idle period. The programs run in turn (A, B, C, A, B, C, ...) and medians are reported
// with each program's ratio to the first one.
//
//   startbench [--runs N] [--idle SECONDS] [--json FILE] -- TITLE COMMAND... [-- TITLE COMMAND...]
//
// The window is found by polling the X server every millisecond for a viewable top-level
// window with the given title whose contents hold at least three colours (it has been
// drawn); the polling resolution is about 1.1 ms.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Program
{
    std::string title;
    std::vector<std::string> command;
};

struct Sample
{
    double startupMs = 0;
    double rssKiB = 0;
    double pssKiB = 0;
    double cpuMsPerMinute = 0;
    double wakeupsPerSecond = 0;
};

pid_t spawn(const std::vector<std::string> &command, const std::string &display)
{
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("DISPLAY", display.c_str(), 1);
        std::vector<char *> argv;
        for (const std::string &arg : command)
            argv.push_back(const_cast<char *>(arg.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

std::string windowTitle(Display *display, Window window)
{
    static const Atom netWmName = XInternAtom(display, "_NET_WM_NAME", False);
    static const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char *data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, netWmName, 0, 256, False, utf8, &type, &format, &items,
                           &after, &data)
                == Success
        && data) {
        title.assign(reinterpret_cast<char *>(data), items);
        XFree(data);
        return title;
    }
    char *name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        title = name;
        XFree(name);
    }
    return title;
}

// The window once it is viewable and drawn, or 0.
Window paintedWindow(Display *display, const std::string &title)
{
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, children[i], &attributes)
            || attributes.map_state != IsViewable || windowTitle(display, children[i]) != title)
            continue;
        XImage *image = XGetImage(display, children[i], 0, 0, attributes.width, attributes.height,
                                  AllPlanes, ZPixmap);
        if (!image)
            continue;
        std::set<unsigned long> colours;
        for (int y = 0; y < image->height && colours.size() < 3; ++y)
            for (int x = 0; x < image->width && colours.size() < 3; ++x)
                colours.insert(XGetPixel(image, x, y));
        XDestroyImage(image);
        if (colours.size() >= 3)
            found = children[i];
    }
    if (children)
        XFree(children);
    return found;
}

std::vector<std::string> tasks(pid_t pid)
{
    std::vector<std::string> out;
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *entry = readdir(d)) {
            if (entry->d_name[0] != '.')
                out.push_back(dir + "/" + entry->d_name);
        }
        closedir(d);
    }
    return out;
}

// Nanoseconds on the CPU (schedstat's own accounting) and voluntary context switches,
// summed over the process's threads.
std::pair<double, double> cpuAndWakeups(pid_t pid)
{
    double ns = 0, switches = 0;
    for (const std::string &task : tasks(pid)) {
        std::ifstream schedstat(task + "/schedstat");
        double onCpu = 0;
        schedstat >> onCpu;
        ns += onCpu;
        std::ifstream status(task + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                switches += std::stod(line.substr(line.find(':') + 1));
        }
    }
    return {ns, switches};
}

std::pair<double, double> rssAndPss(pid_t pid)
{
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    double rss = 0, pss = 0;
    while (std::getline(rollup, line)) {
        std::istringstream fields(line);
        std::string key;
        double kib = 0;
        if (!(fields >> key >> kib))
            continue;
        if (key == "Rss:")
            rss = kib;
        else if (key == "Pss:")
            pss = kib;
    }
    return {rss, pss};
}

bool measure(Display *display, const std::string &displayName, const Program &program,
             int idleSeconds, Sample &sample)
{
    const Clock::time_point start = Clock::now();
    const pid_t pid = spawn(program.command, displayName);
    bool shown = false;
    while (Clock::now() - start < std::chrono::seconds(20)) {
        if (paintedWindow(display, program.title)) {
            shown = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (shown) {
        sample.startupMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        std::tie(sample.rssKiB, sample.pssKiB) = rssAndPss(pid);
        const auto before = cpuAndWakeups(pid);
        std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
        const auto after = cpuAndWakeups(pid);
        sample.cpuMsPerMinute = (after.first - before.first) / 1e6 * 60.0 / idleSeconds;
        sample.wakeupsPerSecond = (after.second - before.second) / idleSeconds;
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return shown;
}

struct Stats
{
    double median, min, max;
};

Stats stats(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}

} // namespace

int main(int argc, char **argv)
{
    int runs = 7;
    int idleSeconds = 60;
    std::string jsonPath;
    std::vector<Program> programs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc)
            runs = std::atoi(argv[++i]);
        else if (arg == "--idle" && i + 1 < argc)
            idleSeconds = std::atoi(argv[++i]);
        else if (arg == "--json" && i + 1 < argc)
            jsonPath = argv[++i];
        else if (arg == "--" && i + 1 < argc) {
            Program program;
            program.title = argv[++i];
            while (i + 1 < argc && std::string(argv[i + 1]) != "--")
                program.command.push_back(argv[++i]);
            programs.push_back(program);
        }
    }
    if (programs.empty() || runs < 1 || idleSeconds < 1) {
        std::fprintf(stderr,
                     "usage: startbench [--runs N] [--idle SECONDS] [--json FILE] "
                     "-- TITLE COMMAND... [-- TITLE COMMAND...]\n");
        return 2;
    }

    // Xvfb picks a free display and writes its number into the pipe.
    int fds[2];
    if (pipe(fds) != 0)
        return 1;
    const pid_t xvfb = fork();
    if (xvfb == 0) {
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        // -noreset: the server would otherwise restart, and write to the pipe again, each
        // time the last program closes.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-screen", "0", "640x480x24",
               "-nolisten", "tcp", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    char number[16] = {};
    // The read end stays open: Xvfb may write the number and its newline separately.
    const ssize_t got = read(fds[0], number, sizeof number - 1);
    if (got <= 0) {
        std::fprintf(stderr, "startbench: Xvfb did not start\n");
        return 1;
    }
    const std::string displayName = ":" + std::string(number, strcspn(number, "\n"));
    Display *display = XOpenDisplay(displayName.c_str());
    if (!display) {
        std::fprintf(stderr, "startbench: cannot open %s\n", displayName.c_str());
        kill(xvfb, SIGTERM);
        return 1;
    }

    std::map<size_t, std::vector<Sample>> samples;
    for (int run = 0; run < runs; ++run) {
        for (size_t p = 0; p < programs.size(); ++p) {
            Sample sample;
            if (!measure(display, displayName, programs[p], idleSeconds, sample)) {
                std::fprintf(stderr, "startbench: %s showed no window\n",
                             programs[p].title.c_str());
                XCloseDisplay(display);
                kill(xvfb, SIGTERM);
                waitpid(xvfb, nullptr, 0);
                return 1;
            }
            samples[p].push_back(sample);
            std::fprintf(stderr,
                         "run %d %-8s start %.1f ms, rss %.0f KiB, cpu %.2f ms/min, "
                         "%.2f wake-ups/s\n",
                         run + 1, programs[p].title.c_str(), sample.startupMs, sample.rssKiB,
                         sample.cpuMsPerMinute, sample.wakeupsPerSecond);
        }
    }
    XCloseDisplay(display);
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);

    struct Metric
    {
        const char *name;
        const char *unit;
        double Sample::*field;
    };
    const Metric metrics[] = {{"start-up", "ms", &Sample::startupMs},
                              {"resident", "KiB", &Sample::rssKiB},
                              {"PSS", "KiB", &Sample::pssKiB},
                              {"idle CPU", "ms/min", &Sample::cpuMsPerMinute},
                              {"wake-ups", "1/s", &Sample::wakeupsPerSecond}};
    std::ofstream json;
    if (!jsonPath.empty())
        json.open(jsonPath);
    std::printf("%d runs each, idle period %d s, medians (min-max), ratio to %s\n", runs,
                idleSeconds, programs[0].title.c_str());
    for (const Metric &metric : metrics) {
        std::vector<double> base;
        for (const Sample &s : samples[0])
            base.push_back(s.*(metric.field));
        const double baseMedian = stats(base).median;
        std::printf("%-9s", metric.name);
        for (size_t p = 0; p < programs.size(); ++p) {
            std::vector<double> values;
            for (const Sample &s : samples[p])
                values.push_back(s.*(metric.field));
            const Stats st = stats(values);
            const double ratio = baseMedian > 0 ? st.median / baseMedian : 0;
            std::printf(" | %s %.2f %s (%.2f-%.2f) x%.2f", programs[p].title.c_str(), st.median,
                        metric.unit, st.min, st.max, ratio);
            if (json.is_open()) {
                json << "{\"metric\":\"" << metric.name << "\",\"unit\":\"" << metric.unit
                     << "\",\"program\":\"" << programs[p].title << "\",\"median\":" << st.median
                     << ",\"min\":" << st.min << ",\"max\":" << st.max << ",\"ratio_to_"
                     << programs[0].title << "\":" << ratio << ",\"runs\":" << values.size()
                     << "}\n";
            }
        }
        std::printf("\n");
    }
    return 0;
}
