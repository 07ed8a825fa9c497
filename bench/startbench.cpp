// Side-by-side costs of desktop clocks on one private X display (Xvfb, no window manager):
// memory one second after the window is drawn, CPU time and wake-ups over an idle period, the X
// server's CPU time over the same period, and the instructions from exec to idle after the first
// paint (under callgrind). The programs run in turn (A, B, C, A, B, C,
// ...) and medians are reported with each program's ratio to the first one. (The start-up
// itself is timed by hyperfine around bench/waitdrawn.)
//
//   startbench [--runs N] [--idle SECONDS] [--instruction-runs N] [--json FILE]
//              -- TITLE COMMAND... [-- TITLE COMMAND...]
//
// --idle 0 leaves out the idle figures; --instruction-runs 0 the instruction counts.
//
// The window is found by polling the X server every millisecond for a viewable top-level
// window with the given title whose contents hold at least three colours (it has been
// drawn).

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "jsonline.h"
#include "program.h"
#include "xvfbserver.h"
#include "xwindows.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
#include <poll.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Sample
{
    double rssKiB = 0;
    double pssKiB = 0;
    double cpuMsPerMinute = 0;
    double wakeupsPerSecond = 0;
    double serverCpuMsPerMinute = 0;
    double wholeIdleMsPerMinute = 0;
    double instructions = 0;
};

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

// Memory, or (idle) the CPU time and wake-ups of the program and the X server
// over an idle period.
bool measure(Display *display, const std::string &displayName, pid_t server, const Program &program,
             bool idle, int idleSeconds, Sample &sample)
{
    const pid_t pid = spawn(program.command, displayName);
    const bool shown = waitForPaintedWindow(display, program.title, std::chrono::seconds(20)) != 0;
    if (shown && !idle) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        std::tie(sample.rssKiB, sample.pssKiB) = rssAndPss(pid);
    } else if (shown) {
        // Half a period off the whole seconds since the window appeared: a one-second timer
        // started with the window then never ticks at an edge of the period, where it
        // would count once too often or too seldom.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const auto before = cpuAndWakeups(pid);
        const auto serverBefore = cpuAndWakeups(server);
        std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
        const auto after = cpuAndWakeups(pid);
        const auto serverAfter = cpuAndWakeups(server);
        sample.cpuMsPerMinute = (after.first - before.first) / 1e6 * 60.0 / idleSeconds;
        sample.wakeupsPerSecond = (after.second - before.second) / idleSeconds;
        sample.serverCpuMsPerMinute
                = (serverAfter.first - serverBefore.first) / 1e6 * 60.0 / idleSeconds;
        sample.wholeIdleMsPerMinute = sample.cpuMsPerMinute + sample.serverCpuMsPerMinute;
    }
    end(pid);
    return shown;
}

// Instructions from exec until the program is idle after its first paint: the program runs
// under callgrind, which is told to dump its counts a second after the window is drawn.
bool countInstructions(Display *display, const std::string &displayName, const Program &program,
                       const std::string &workDir, Sample &sample)
{
    std::vector<std::string> command{"valgrind", "--tool=callgrind",
                                     "--callgrind-out-file=" + workDir + "/callgrind.%p"};
    command.insert(command.end(), program.command.begin(), program.command.end());
    const pid_t pid = spawn(command, displayName);
    bool counted = false;
    if (waitForPaintedWindow(display, program.title, std::chrono::seconds(120)) != 0) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const std::string dump = "callgrind_control -d " + std::to_string(pid) + " >/dev/null";
        const std::string file = workDir + "/callgrind." + std::to_string(pid) + ".1";
        if (std::system(dump.c_str()) == 0) {
            for (int wait = 0; wait < 300 && !counted; ++wait) {
                std::ifstream in(file);
                std::string line;
                while (std::getline(in, line)) {
                    if (line.rfind("totals:", 0) == 0) {
                        sample.instructions = std::stod(line.substr(7));
                        counted = true;
                    }
                }
                if (!counted)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
    }
    end(pid);
    return counted;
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
    int runs = 9;
    int idleSeconds = 30;
    int instructionRuns = 3;
    std::string jsonPath;
    std::vector<Program> programs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc)
            runs = std::atoi(argv[++i]);
        else if (arg == "--idle" && i + 1 < argc)
            idleSeconds = std::atoi(argv[++i]);
        else if (arg == "--instruction-runs" && i + 1 < argc)
            instructionRuns = std::atoi(argv[++i]);
        else if (arg == "--json" && i + 1 < argc)
            jsonPath = argv[++i];
        else if (!Program::take(argc, argv, i, programs)) {
            programs.clear();
            break;
        }
    }
    if (programs.empty() || runs < 1 || idleSeconds < 0 || instructionRuns < 0) {
        std::fprintf(stderr,
                     "usage: startbench [--runs N] [--idle SECONDS] [--instruction-runs N] "
                     "[--json FILE] -- TITLE COMMAND... [-- TITLE COMMAND...]\n");
        return 2;
    }

    XvfbServer xvfb;
    if (!xvfb.start("640x480x24")) {
        std::fprintf(stderr, "startbench: %s\n", xvfb.error().c_str());
        return 1;
    }
    const std::string displayName = xvfb.display();
    Display *display = XOpenDisplay(displayName.c_str());
    if (!display) {
        std::fprintf(stderr, "startbench: cannot open %s\n", displayName.c_str());
        xvfb.stop();
        return 1;
    }

    auto fail = [&](const Program &program, const char *what) {
        std::fprintf(stderr, "startbench: %s %s\n", program.title.c_str(), what);
        XCloseDisplay(display);
        xvfb.stop();
        return 1;
    };
    // Each round starts with another program, so that none always follows the same one
    // (say, the one that has just idled for a long time). Start-ups follow each other
    // without idle periods; the idle periods come in rounds of their own.
    std::map<size_t, std::vector<Sample>> samples;
    std::map<size_t, std::vector<Sample>> idled;
    const int rounds = runs * (idleSeconds > 0 ? 2 : 1);
    for (int round = 0; round < rounds; ++round) {
        const bool idle = round >= runs;
        for (size_t i = 0; i < programs.size(); ++i) {
            const size_t p = (round + i) % programs.size();
            Sample sample;
            if (!measure(display, displayName, xvfb.pid(), programs[p], idle, idleSeconds, sample))
                return fail(programs[p], "showed no window");
            (idle ? idled : samples)[p].push_back(sample);
            if (idle)
                std::fprintf(
                        stderr,
                        "idle %d %-8s cpu %.2f ms/min, %.2f wake-ups/s, X server %.2f ms/min\n",
                        round - runs + 1, programs[p].title.c_str(), sample.cpuMsPerMinute,
                        sample.wakeupsPerSecond, sample.serverCpuMsPerMinute);
            else
                std::fprintf(stderr, "run %d %-8s rss %.0f KiB\n", round + 1,
                             programs[p].title.c_str(), sample.rssKiB);
        }
    }
    char workDir[] = "/tmp/startbench.XXXXXX";
    if (instructionRuns > 0 && !mkdtemp(workDir))
        return fail(programs[0], "has no directory for callgrind's files");
    std::map<size_t, std::vector<Sample>> counted;
    for (int run = 0; run < instructionRuns; ++run) {
        for (size_t p = 0; p < programs.size(); ++p) {
            Sample sample;
            if (!countInstructions(display, displayName, programs[p], workDir, sample))
                return fail(programs[p], "could not be counted under callgrind");
            sample.instructions /= 1e6;
            counted[p].push_back(sample);
            std::fprintf(stderr, "instructions %d %-8s %.2f M\n", run + 1,
                         programs[p].title.c_str(), sample.instructions);
        }
    }
    if (instructionRuns > 0)
        std::system(("rm -rf " + std::string(workDir)).c_str());
    XCloseDisplay(display);
    xvfb.stop();

    struct Metric
    {
        const char *name;
        const char *unit;
        double Sample::*field;
        std::map<size_t, std::vector<Sample>> *from;
    };
    std::vector<Metric> metrics = {{"resident", "KiB", &Sample::rssKiB, &samples},
                                   {"PSS", "KiB", &Sample::pssKiB, &samples}};
    if (idleSeconds > 0) {
        metrics.push_back({"idle CPU", "ms/min", &Sample::cpuMsPerMinute, &idled});
        metrics.push_back({"wake-ups", "1/s", &Sample::wakeupsPerSecond, &idled});
        metrics.push_back({"X server", "ms/min", &Sample::serverCpuMsPerMinute, &idled});
        metrics.push_back({"idle + X", "ms/min", &Sample::wholeIdleMsPerMinute, &idled});
    }
    if (instructionRuns > 0)
        metrics.push_back({"instructions", "M", &Sample::instructions, &counted});

    std::ofstream json;
    if (!jsonPath.empty())
        json.open(jsonPath);
    std::printf("%d runs each (instructions: %d), idle period %d s; medians (min-max), and\n"
                "%s's median divided by each program's\n\n",
                runs, instructionRuns, idleSeconds, programs[0].title.c_str());
    std::printf("%-13s %-7s", "", "");
    for (const Program &program : programs)
        std::printf(" %-30s", program.title.c_str());
    std::printf("\n");
    for (const Metric &metric : metrics) {
        std::vector<double> base;
        for (const Sample &s : (*metric.from)[0])
            base.push_back(s.*(metric.field));
        const double baseMedian = stats(base).median;
        std::printf("%-13s %-7s", metric.name, metric.unit);
        for (size_t p = 0; p < programs.size(); ++p) {
            std::vector<double> values;
            for (const Sample &s : (*metric.from)[p])
                values.push_back(s.*(metric.field));
            const Stats st = stats(values);
            const double ratio = st.median > 0 ? baseMedian / st.median : 0;
            char cell[64];
            if (p == 0)
                std::snprintf(cell, sizeof cell, "%.2f (%.2f-%.2f)", st.median, st.min, st.max);
            else
                std::snprintf(cell, sizeof cell, "%.2f (%.2f-%.2f) %.2fx", st.median, st.min,
                              st.max, ratio);
            std::printf(" %-30s", cell);
            if (json.is_open()) {
                json << JsonLine()
                                .add("metric", metric.name)
                                .add("unit", metric.unit)
                                .add("program", programs[p].title)
                                .add("median", st.median)
                                .add("min", st.min)
                                .add("max", st.max)
                                .add(programs[0].title + "_divided_by_this", ratio)
                                .add("runs", double(values.size()))
                                .str();
            }
        }
        std::printf("\n");
    }
    return 0;
}
