#pragma once

#include <sys/types.h>

#include <string>

// A private X server (Xvfb) on a display number it picks itself, for the end-to-end tests and
// the benchmark drivers. It ends with the object, and with the process that started it: the
// kernel ends it when that process dies, whatever the way.
class XvfbServer
{
public:
    XvfbServer() = default;
    ~XvfbServer();
    XvfbServer(const XvfbServer &) = delete;
    XvfbServer &operator=(const XvfbServer &) = delete;

    // Starts Xvfb with one screen of this geometry ("800x600x24") and waits at most timeoutMs
    // until it names its display. On a failure nothing is left running and error() says why.
    bool start(const std::string &screen, int timeoutMs = 20000);
    // Ends the server: asked first, killed when it does not go within a few seconds.
    void stop();

    // ":N", once started.
    const std::string &display() const { return m_display; }
    pid_t pid() const { return m_pid; }
    bool running();
    const std::string &error() const { return m_error; }
    // What the server wrote to its error output, for failure reports.
    std::string log() const;

private:
    pid_t m_pid = 0;
    std::string m_display;
    std::string m_error;
    std::string m_logPath;
};
