#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

// Starts Xvfb on a display it picks itself, with a screen of the given geometry, and
// returns the display's name (":N"), or an empty name when it did not start within 20 s.
inline std::string startXvfb(const char *screen, const char *who, pid_t *pid)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    *pid = fork();
    if (*pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return {};
    }
    if (*pid == 0) {
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        // -noreset: the server would otherwise restart, and write to the pipe again, each
        // time the last program closes.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-noreset", "-screen", "0", screen,
               "-nolisten", "tcp", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    char number[16] = {};
    // The read end stays open: Xvfb may write the number and its newline separately.
    pollfd ready{fds[0], POLLIN, 0};
    if (poll(&ready, 1, 20000) != 1 || read(fds[0], number, sizeof number - 1) <= 0) {
        std::fprintf(stderr, "%s: Xvfb did not start within 20 s\n", who);
        kill(*pid, SIGTERM);
        waitpid(*pid, nullptr, 0);
        return {};
    }
    return ":" + std::string(number, strcspn(number, "\n"));
}
