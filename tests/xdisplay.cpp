#include "xdisplay.h"

#include "endtoend.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

bool XDisplay::start(const char *screen, QString *error)
{
    const QDeadlineTimer deadline(upTo(20000));
    const QString late
            = RunDeadline.hasExpired() ? u" (the run's deadline had passed)"_s : QString();
    if (!m_dir.isValid()
        || !QFile::setPermissions(m_dir.path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
        || !QDir(m_dir.path()).mkpath(u"config/glib-2.0/settings"_s)
        || !QFile::copy(QStringLiteral(VARNELO_WM_SETTINGS),
                        m_dir.filePath(u"config/glib-2.0/settings/keyfile"_s))) {
        *error = u"cannot set up the display's files in %1"_s.arg(m_dir.path());
        return false;
    }
    if (!m_server.start(screen, int(deadline.remainingTime()))) {
        *error = u"Xvfb did not start: "_s + QString::fromStdString(m_server.error()) + late;
        return false;
    }
    m_display = QString::fromStdString(m_server.display());

    // Metacity's settings from the display's own file, not from the user's desktop.
    QProcessEnvironment env = environment();
    env.insert(u"GSETTINGS_BACKEND"_s, u"keyfile"_s);
    QString name;
    if (m_windowManager == u"metacity") {
        name = u"Metacity"_s;
        m_wm.setProcessEnvironment(env);
        m_wm.start(u"metacity"_s, {u"--sm-disable"_s});
    } else {
        // xfwm4 reads its settings through Xfconf, which the session bus starts.
        m_bus.setProcessEnvironment(env);
        m_bus.start(u"dbus-daemon"_s,
                    {u"--session"_s, u"--nofork"_s, u"--print-address"_s,
                     u"--address=unix:path="_s + m_dir.filePath(u"bus"_s)});
        if (!m_bus.waitForStarted()
            || !waitFor([&] { return m_bus.canReadLine() || m_bus.waitForReadyRead(50); })) {
            *error = u"the window manager's session bus did not start"_s + late;
            return false;
        }
        env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, QString::fromUtf8(m_bus.readLine().trimmed()));
        env.insert(u"NO_AT_BRIDGE"_s, u"1"_s);
        name = u"Xfwm4"_s;
        m_wm.setProcessEnvironment(env);
        // Its compositor draws nothing a test needs, and wants GL.
        m_wm.start(u"xfwm4"_s, {u"--compositor=off"_s, u"--sm-client-disable"_s});
    }
    if (!m_wm.waitForStarted()) {
        *error = m_windowManager + u" did not start: "_s + m_wm.errorString();
        return false;
    }
    // The window manager names itself on its check window once it takes the screen's window
    // requests (a window mapped from then on is managed).
    const auto named = [&] {
        const QByteArray check = run(u"xprop"_s, {u"-root"_s, u"_NET_SUPPORTING_WM_CHECK"_s});
        const qsizetype hash = check.indexOf('#');
        return hash > 0
                && run(u"xprop"_s,
                       {u"-id"_s, QString::fromLatin1(check.mid(hash + 1).trimmed()),
                        u"_NET_WM_NAME"_s})
                           .contains('"' + name.toUtf8() + '"');
    };
    while (!named()) {
        if (deadline.hasExpired() || m_wm.state() != QProcess::Running) {
            *error = u"%1 did not start on %2 (%3)%4: %5"_s.arg(
                    m_windowManager, m_display,
                    m_wm.state() == QProcess::Running ? u"running"_s : u"exited"_s, late,
                    QString::fromLocal8Bit(m_wm.readAllStandardError()));
            return false;
        }
        QTest::qWait(10);
    }
    return true;
}

void XDisplay::stop()
{
    endProcess(m_wm);
    endProcess(m_bus);
    m_server.stop();
}

QProcessEnvironment XDisplay::withoutDesktop(const QString &runtimeDir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Qt takes a Wayland session type as the word to use Wayland, and so does the clock's own
    // check of the compositor; a Wayland client with no display named connects to wayland-0
    // in the runtime directory, the desktop's own (a GTK program the window manager starts,
    // say). So no display variable, an X session's type, and a runtime directory without a
    // compositor or a bus in it. Nor the desktop's name or Qt theme: Qt would take that
    // desktop's look (Plasma's, say) on a display that has its own window manager.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM",
                             "DBUS_SESSION_BUS_ADDRESS", "XDG_CURRENT_DESKTOP",
                             "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                             "KDE_SESSION_VERSION", "QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE"})
        env.remove(QLatin1String(name));
    env.insert(u"XDG_SESSION_TYPE"_s, u"x11"_s);
    env.insert(u"XDG_RUNTIME_DIR"_s, runtimeDir);
    return env;
}

QProcessEnvironment XDisplay::environment() const
{
    QProcessEnvironment env = withoutDesktop(m_dir.path());
    for (const char *name : {"LC_ALL", "LC_TIME", "LANGUAGE"})
        env.remove(QLatin1String(name));
    env.insert(u"HOME"_s, m_dir.path());
    env.insert(u"XDG_CONFIG_HOME"_s, m_dir.filePath(u"config"_s));
    env.insert(u"DISPLAY"_s, m_display);
    env.insert(u"LANG"_s, u"ja_JP.UTF-8"_s);
    return env;
}

QByteArray XDisplay::run(const QString &tool, const QStringList &arguments)
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(tool, arguments);
    if (!process.waitForFinished(upTo(5000))) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return process.readAllStandardOutput();
}

QString XDisplay::diagnostics()
{
    return u"display %1, Xvfb %2: %3; %4 %5: %6"_s.arg(
            m_display, m_server.running() ? u"running"_s : u"ended"_s,
            QString::fromStdString(m_server.log()), m_windowManager,
            m_wm.state() == QProcess::Running ? u"running"_s
                                              : u"ended with %1"_s.arg(m_wm.exitCode()),
            QString::fromLocal8Bit(m_wm.readAllStandardError()).trimmed());
}
