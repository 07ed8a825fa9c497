/*
 * Runs Xvfb as a forked child that writes its display number into a pipe through -displayfd, and
 * keeps the server's error output in a temporary file for failure reports. start stops any earlier
 * server, then reads the pipe until a newline arrives or the deadline passes. stop asks with
 * SIGTERM and kills after five seconds, and running reaps a server that has ended. The log file
 * lives as long as the object, and each start reuses it.
 */
#include "xvfbserver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds to the deadline, never below 0, which callers read as time up.
int msLeft(Clock::time_point deadline)
{
    const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? int(left.count()) : 0;
}

} // namespace

XvfbServer::~XvfbServer()
{
    stop();
    // Comes after stop, so the server no longer writes to the file.
    if (!m_logPath.empty())
        unlink(m_logPath.c_str());
}

bool XvfbServer::start(const std::string &screen, int timeoutMs)
{
    stop();
    m_error.clear();
    // One log file per object, truncated by each start. When mkstemp fails, the server keeps the
    // inherited error output and log() gives an empty string.
    if (m_logPath.empty()) {
        char path[] = "/tmp/xvfb-log.XXXXXX";
        const int fd = mkstemp(path);
        if (fd >= 0) {
            close(fd);
            m_logPath = path;
        }
    }
    int fds[2];
    // Close-on-exec keeps both ends out of Xvfb's exec; only the dup below stays open in it.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        m_error = std::string("no pipe: ") + std::strerror(errno);
        return false;
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        m_error = std::string("cannot fork: ") + std::strerror(errno);
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        // Ended with whoever started it, also when that one is killed; it may have gone
        // already.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // The parent may have died before prctl took effect; the signal would then never come, so
        // the child ends itself.
        if (getppid() != parent)
            _exit(1);
        // The descriptor Xvfb writes its display number to must survive the exec.
        const int fd = dup(fds[1]);
        const int log = m_logPath.empty() ? -1 : open(m_logPath.c_str(), O_WRONLY | O_TRUNC);
        if (log >= 0)
            dup2(log, STDERR_FILENO);
        const std::string fdText = std::to_string(fd);
        // -noreset: the server would otherwise reset, and write to the pipe again, each time
        // its last client closes.
        execlp("Xvfb", "Xvfb", "-displayfd", fdText.c_str(), "-noreset", "-screen", "0",
               screen.c_str(), "-nolisten", "tcp", static_cast<char *>(nullptr));
        _exit(127);
    }
    // Only the child keeps the write end, so read returns 0 once Xvfb ends without naming a
    // display.
    close(fds[1]);
    m_pid = pid;

    // The number and its newline may come in separate writes.
    std::string number;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (number.find('\n') == std::string::npos) {
        pollfd ready{fds[0], POLLIN, 0};
        const int left = msLeft(deadline);
        // A poll error is reported the same way as the timeout.
        if (left == 0 || poll(&ready, 1, left) != 1) {
            m_error = "Xvfb named no display within " + std::to_string(timeoutMs) + " ms";
            break;
        }
        char buffer[16];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) {
            m_error = "Xvfb ended before it named a display";
            break;
        }
        number.append(buffer, size_t(n));
    }
    close(fds[0]);
    if (!m_error.empty()) {
        const std::string said = log();
        if (!said.empty())
            m_error += ": " + said;
        stop();
        return false;
    }
    // The first line is the number: "99\n" gives ":99".
    m_display = ":" + number.substr(0, number.find('\n'));
    return true;
}

void XvfbServer::stop()
{
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
    // waitpid returns 0 while the server runs, checked every 10 ms. The loop ends when it returns
    // the pid once the server has ended, or -1 when it cannot wait.
    while (waitpid(m_pid, nullptr, WNOHANG) == 0) {
        if (msLeft(deadline) == 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m_pid = 0;
    m_display.clear();
}

bool XvfbServer::running()
{
    // Reaps a server that has ended on its own, so a later stop does not signal its pid.
    if (m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
        m_pid = 0;
        m_display.clear();
    }
    return m_pid > 0;
}

std::string XvfbServer::log() const
{
    if (m_logPath.empty())
        return {};
    std::ifstream file(m_logPath);
    std::ostringstream text;
    text << file.rdbuf();
    std::string out = text.str();
    // Trailing newlines and spaces are dropped, so the text fits after ": " in an error.
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}
