#pragma once

#include "testsession.h"
#include "xvfbserver.h"
#include "xwindows.h"

#include <QImage>
#include <QProcess>
#include <QString>

#include <memory>
#include <vector>

// The one X desktop of the tests: Xvfb on a display it picks itself (-displayfd) with a window
// manager, metacity as GNOME Flashback has it (its settings from scripts/metacity.keyfile, not
// the user's) or xfwm4, Xfce's, in a session of the test's own (TestSession), whose environment
// every program on it runs in. Its D-Bus policy: the programs reach no session bus; a window
// manager that reads its settings through one (xfwm4's Xfconf) gets the session's. It starts
// programs on it, and reaches their windows through the X tools (XWindows). Everything it starts
// ends with it; no wait of it, nor a tool it runs, goes on past the run's deadline.
class XDisplay
{
public:
    explicit XDisplay(const QString &windowManager = QStringLiteral("metacity"))
        : m_windowManager(windowManager)
    {
    }
    ~XDisplay() { stop(); }

    // Starts Xvfb with one screen of that geometry ("800x600x24") and the window manager, and
    // waits until the window manager manages the screen.
    bool start(const char *screen, QString *error);
    void stop();

    // The environment of every program on this display: the session's, with DISPLAY set and
    // no bus.
    QProcessEnvironment environment() const;

    const QString &windowManager() const { return m_windowManager; }
    // The state and error output of the X server, the window manager and the programs started
    // on the display, for failure reports.
    QString diagnostics();

    // Starts a program on this display, in env or else environment(); it is ended with the
    // display.
    QProcess *launch(const QString &program, const QStringList &arguments = {},
                     const QProcessEnvironment &env = {});

    // The X tools on this display; a tool that fails fails the test.
    XWindows &windows() { return m_windows; }
    QByteArray run(const QString &tool, const QStringList &arguments)
    {
        return m_windows.run(tool, arguments);
    }
    // The mapped windows of a process, by id, and the one of them with that title.
    QStringList windowsOf(qint64 pid);
    QString windowWithTitle(qint64 pid, const QString &title);
    QImage grab(const QString &window);
    void click(const QString &window, QPoint at, int button = 1);
    void key(const QString &window, const QStringList &keys);

private:
    QString m_windowManager;
    XvfbServer m_server;
    QString m_display;
    TestSession m_session{QStringLiteral("x11")};
    QProcess m_wm;
    std::vector<std::unique_ptr<QProcess>> m_processes;
    XWindows m_windows{[this](const QString &tool, const QStringList &args, bool *ok) {
                           return XWindows::runIn(environment(), tool, args, ok);
                       },
                       XWindows::NoClientList::NoWindows};
};
