#pragma once

#include "xvfbserver.h"

#include <QDir>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// The one X desktop of the tests: Xvfb on a display it picks itself (-displayfd) with a window
// manager, metacity as GNOME Flashback has it (its settings from scripts/metacity.keyfile, not
// the user's) or xfwm4, Xfce's; and the one environment every program on it runs in. Its D-Bus
// policy: the programs reach no session bus, neither the desktop's the test was started from
// nor one of their own; a window manager that reads its settings through one (xfwm4's Xfconf)
// gets a bus of the display's own. Everything it starts ends with it.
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

    // The environment of a program that must reach no display, bus or compositor but the ones
    // it is given: this process's without the desktop's display and bus variables, typed as an
    // X session, with runtimeDir as its runtime directory.
    static QProcessEnvironment withoutDesktop(const QString &runtimeDir);
    // The environment of every program on this display: that, with DISPLAY set, the display's
    // own runtime and home directory, and the Japanese locale.
    QProcessEnvironment environment() const;

    const QString &windowManager() const { return m_windowManager; }
    // The state and error output of the X server and the window manager, for failure reports.
    QString diagnostics();

private:
    QByteArray run(const QString &tool, const QStringList &arguments);

    QString m_windowManager;
    XvfbServer m_server;
    QString m_display;
    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/varnelo-x-XXXXXX")};
    QProcess m_bus;
    QProcess m_wm;
};
