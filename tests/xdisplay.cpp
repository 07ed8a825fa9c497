/*
 * Brings up the tests' X display: start copies the window manager's settings into the session,
 * starts Xvfb, sets DISPLAY, starts metacity or xfwm4 and polls xprop until the manager has named
 * itself on the root's check window. launch keeps every program it starts in m_processes; stop
 * ends them newest first, then the manager, the session and Xvfb. environment() feeds both the
 * launched programs and the X tools run through m_windows.
 */
#include "xdisplay.h"

#include "endtoend.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

bool XDisplay::start(const char *screen, QString *error)
{
    // upTo caps the 20 s at what is left before the run's deadline; the Xvfb start and the wait
    // for the window manager share it.
    const QDeadlineTimer deadline(upTo(20000));
    const QString late
            = RunDeadline.hasExpired() ? u" (the run's deadline had passed)"_s : QString();
    const QString settings = m_session.filePath(u".config/glib-2.0/settings"_s);
    // The settings keyfile goes into the session's own .config/glib-2.0/settings for the GSettings
    // keyfile backend chosen below; any failure ends start with the session's error.
    if (!m_session.isValid() || !QDir().mkpath(settings)
        || !QFile::copy(QStringLiteral(VARNELO_WM_SETTINGS), settings + u"/keyfile"_s)) {
        *error = u"cannot set up the display's files in %1: %2"_s.arg(m_session.path(),
                                                                      m_session.error());
        return false;
    }
    if (!m_server.start(screen, int(deadline.remainingTime()))) {
        *error = u"Xvfb did not start: "_s + QString::fromStdString(m_server.error()) + late;
        return false;
    }
    m_display = QString::fromStdString(m_server.display());

    // Set before environment() is read below, so the window manager and every later program and
    // tool get this display.
    m_session.set(u"DISPLAY"_s, m_display);

    // Metacity's settings from the display's own file, not from the user's desktop.
    QProcessEnvironment env = environment();
    env.insert(u"GSETTINGS_BACKEND"_s, u"keyfile"_s);
    QString name;
    if (m_windowManager == u"metacity") {
        name = u"Metacity"_s;
        m_wm.setProcessEnvironment(env);
        TestSession::endsWithTheTest(m_wm);
        m_wm.start(u"metacity"_s, {u"--sm-disable"_s});
    } else {
        // xfwm4 reads its settings through Xfconf, which the session bus starts.
        if (!m_session.startBus(TestSession::Activation::Installed)) {
            *error = u"the window manager's session bus did not start: "_s + m_session.error()
                    + late;
            return false;
        }
        // The session's environment, unlike environment(), keeps the bus address; NO_AT_BRIDGE=1
        // keeps GTK's accessibility bridge from looking for its bus.
        env = m_session.environment();
        env.insert(u"NO_AT_BRIDGE"_s, u"1"_s);
        name = u"Xfwm4"_s;
        m_wm.setProcessEnvironment(env);
        TestSession::endsWithTheTest(m_wm);
        // Its compositor draws nothing a test needs, and wants GL.
        m_wm.start(u"xfwm4"_s, {u"--compositor=off"_s, u"--sm-client-disable"_s});
    }
    if (!m_wm.waitForStarted()) {
        *error = m_windowManager + u" did not start: "_s + m_wm.errorString();
        return false;
    }
    // The window manager names itself on its check window once it takes the screen's window
    // requests (a window mapped from then on is managed).
    bool ok = false;
    // xprop prints the check window as e.g. "_NET_SUPPORTING_WM_CHECK(WINDOW): window id #
    // 0x200001"; the text after '#' is its id, and named is true once that window's _NET_WM_NAME
    // holds the name in quotes. Before the property exists there is no '#', and indexOf gives -1.
    const auto named = [&] {
        const QByteArray check
                = m_windows.run(u"xprop"_s, {u"-root"_s, u"_NET_SUPPORTING_WM_CHECK"_s}, &ok);
        const qsizetype hash = check.indexOf('#');
        return hash > 0
                && m_windows
                           .run(u"xprop"_s,
                                {u"-id"_s, QString::fromLatin1(check.mid(hash + 1).trimmed()),
                                 u"_NET_WM_NAME"_s},
                                &ok)
                           .contains('"' + name.toUtf8() + '"');
    };
    // Polls every 10 ms; a passed deadline or a window manager that has exited ends start with its
    // error output.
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
    // Programs first, the display last.
    for (auto it = m_processes.rbegin(); it != m_processes.rend(); ++it)
        endProcess(**it);
    // Destroys the ended processes, so pointers that launch returned are no longer valid.
    m_processes.clear();
    // Then the window manager, the session with any bus it started, and Xvfb last.
    endProcess(m_wm);
    m_session.stop();
    m_server.stop();
}

QProcessEnvironment XDisplay::environment() const
{
    QProcessEnvironment env = m_session.environment();
    // Keeps programs off the session bus; the xfwm4 branch of start takes the session's
    // environment directly to keep it.
    env.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
    return env;
}

QString XDisplay::diagnostics()
{
    // readAllStandardError drains what each process has buffered, so a second report shows only
    // the output since the first.
    QString out = u"display %1, Xvfb %2: %3; %4 %5: %6"_s.arg(
            m_display, m_server.running() ? u"running"_s : u"ended"_s,
            QString::fromStdString(m_server.log()), m_windowManager,
            m_wm.state() == QProcess::Running ? u"running"_s
                                              : u"ended with %1"_s.arg(m_wm.exitCode()),
            QString::fromLocal8Bit(m_wm.readAllStandardError()).trimmed());
    for (const auto &process : m_processes) {
        out += u"; %1 %2: %3"_s.arg(
                process->program(),
                process->state() == QProcess::Running ? u"running"_s
                                                      : u"ended with %1"_s.arg(process->exitCode()),
                QString::fromLocal8Bit(process->readAllStandardError()).trimmed());
    }
    return out;
}

QProcess *XDisplay::launch(const QString &program, const QStringList &arguments,
                           const QProcessEnvironment &env)
{
    auto process = std::make_unique<QProcess>();
    // An empty env, the default, means environment().
    process->setProcessEnvironment(env.isEmpty() ? environment() : env);
    TestSession::endsWithTheTest(*process);
    process->start(program, arguments);
    process->waitForStarted(upTo(30000));
    // Held by unique_ptr, so the QProcess stays put as the vector grows and the returned pointer
    // lasts until stop.
    m_processes.push_back(std::move(process));
    return m_processes.back().get();
}

QStringList XDisplay::windowsOf(qint64 pid)
{
    QStringList ids;
    for (const XWindows::Listed &window : m_windows.list()) {
        if (window.pid == pid)
            ids.append(QString::number(window.id));
    }
    return ids;
}

QString XDisplay::windowWithTitle(qint64 pid, const QString &title)
{
    // The first window of that process with exactly that title; an empty string when there is
    // none.
    for (const XWindows::Listed &window : m_windows.list()) {
        if (window.pid == pid && window.title == title)
            return QString::number(window.id);
    }
    return {};
}

QImage XDisplay::grab(const QString &window)
{
    return QImage::fromData(run(u"import"_s, {u"-window"_s, window, u"png:-"_s}), "PNG")
            .convertToFormat(QImage::Format_RGB32);
}

void XDisplay::click(const QString &window, QPoint at, int button)
{
    run(u"xdotool"_s,
        {u"mousemove"_s, u"--window"_s, window, QString::number(at.x()), QString::number(at.y()),
         u"click"_s, QString::number(button)});
}

// keys are xdotool key names, e.g. "ctrl+a", pressed 20 ms apart.
void XDisplay::key(const QString &window, const QStringList &keys)
{
    // Real key presses (XTEST) into the window, once the window manager has activated it.
    run(u"xdotool"_s,
        QStringList{u"windowactivate"_s, u"--sync"_s, window, u"key"_s, u"--delay"_s, u"20"_s}
                + keys);
}
