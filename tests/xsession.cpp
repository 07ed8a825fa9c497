#include "xsession.h"

#include "endtoend.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The windows named in a root window property such as "_NET_ACTIVE_WINDOW(WINDOW): window id
// # 0x1200005", in wmctrl's form (0x01200005).
QStringList rootWindows(const QByteArray &property)
{
    QStringList ids;
    const QByteArray value = property.mid(property.indexOf('#') + 1);
    for (const QByteArray &id : value.split(',')) {
        bool ok = false;
        const qulonglong number = id.trimmed().toULongLong(&ok, 16);
        if (ok && number)
            ids << QStringLiteral("0x%1").arg(number, 8, 16, QLatin1Char('0'));
    }
    return ids;
}

} // namespace

XSession::~XSession()
{
    // Programs first, the X server last.
    for (auto it = m_processes.rbegin(); it != m_processes.rend(); ++it)
        endProcess(**it);
    m_server.stop();
}

bool XSession::start(QString *error)
{
    QDeadlineTimer deadline(upTo(15000));
    if (!m_dir.isValid() || !QDir(m_dir.path()).mkpath(u"config/glib-2.0/settings"_s)
        || !QFile::copy(QStringLiteral(VARNELO_WM_SETTINGS),
                        m_dir.filePath(u"config/glib-2.0/settings/keyfile"_s))) {
        *error = u"cannot set up the session's files in %1"_s.arg(m_dir.path());
        return false;
    }
    const QString late = u" (the deadline had passed)"_s;
    if (!m_server.start("800x600x24", int(deadline.remainingTime()))) {
        *error = QStringLiteral("Xvfb did not start: ") + QString::fromStdString(m_server.error())
                + (RunDeadline.hasExpired() ? late : QString());
        return false;
    }
    m_display = QString::fromStdString(m_server.display());

    // Its settings from the session's own file, not from the user's desktop.
    QProcessEnvironment env = environment();
    env.insert(u"XDG_CONFIG_HOME"_s, m_dir.filePath(u"config"_s));
    env.insert(u"GSETTINGS_BACKEND"_s, u"keyfile"_s);
    QProcess *wm = launch(u"metacity"_s, {u"--sm-disable"_s}, env);
    // Metacity names itself on its check window once it takes the screen's window requests
    // (a window mapped from then on is managed).
    auto named = [&] {
        const QStringList check
                = rootWindows(run(u"xprop"_s, {u"-root"_s, u"_NET_SUPPORTING_WM_CHECK"_s}));
        return !check.isEmpty()
                && run(u"xprop"_s, {u"-id"_s, check.first(), u"_NET_WM_NAME"_s})
                           .contains("\"Metacity\"");
    };
    while (!named()) {
        if (deadline.hasExpired() || wm->state() != QProcess::Running) {
            *error = u"metacity did not start on %1 (%2)%3: %4"_s.arg(
                    m_display, wm->state() == QProcess::Running ? u"running"_s : u"exited"_s,
                    RunDeadline.hasExpired() ? late : QString(),
                    QString::fromLocal8Bit(wm->readAllStandardError()));
            return false;
        }
        QTest::qWait(10);
    }
    return true;
}

QProcessEnvironment XSession::withoutDesktop(const QString &runtimeDir)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Qt takes a Wayland session type as the word to use Wayland, and so does the clock's own
    // check of the compositor; a Wayland client with no display named connects to wayland-0
    // in the runtime directory, the desktop's own (a GTK program the window manager starts,
    // say). So no display variable, an X session's type, and a runtime directory without a
    // compositor in it.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    env.insert(u"XDG_SESSION_TYPE"_s, u"x11"_s);
    // The desktop's session bus stays where it was, also when only its runtime directory
    // said where.
    const QString bus = env.value(u"XDG_RUNTIME_DIR"_s) + u"/bus"_s;
    if (!env.contains(u"DBUS_SESSION_BUS_ADDRESS"_s) && env.contains(u"XDG_RUNTIME_DIR"_s)
        && QFileInfo(bus).exists())
        env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path="_s + bus);
    env.insert(u"XDG_RUNTIME_DIR"_s, runtimeDir);
    return env;
}

QProcessEnvironment XSession::environment() const
{
    QProcessEnvironment env = withoutDesktop(m_dir.path());
    for (const char *name : {"LC_ALL", "LC_TIME", "LANGUAGE"})
        env.remove(QLatin1String(name));
    env.insert(QStringLiteral("DISPLAY"), m_display);
    env.insert(QStringLiteral("LANG"), QStringLiteral("ja_JP.UTF-8"));
    return env;
}

QProcess *XSession::launch(const QString &program, const QStringList &arguments,
                           const QProcessEnvironment &env)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(env.isEmpty() ? environment() : env);
    process->start(program, arguments);
    process->waitForStarted(upTo(30000));
    m_processes.push_back(std::move(process));
    return m_processes.back().get();
}

QByteArray XSession::run(const QString &tool, const QStringList &arguments, int *exitCode,
                         int timeoutMs)
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(tool, arguments);
    if (exitCode)
        *exitCode = -1;
    if (!process.waitForStarted(upTo(30000))) {
        QTest::qFail(qPrintable(u"%1 did not start: %2"_s.arg(tool, process.errorString())),
                     __FILE__, __LINE__);
        return {};
    }
    const int allowed = upTo(timeoutMs);
    if (!process.waitForFinished(allowed)) {
        // A tool that hangs (xdotool waiting for a window that never comes) must not hang
        // the test with it.
        process.kill();
        process.waitForFinished();
        QTest::qFail(qPrintable(u"%1 %2 did not end within %3 ms%4 and was killed; %5"_s.arg(
                             tool, arguments.join(u' '), QString::number(allowed),
                             allowed < timeoutMs ? u", all that was left before the deadline"_s
                                                 : QString(),
                             diagnostics())),
                     __FILE__, __LINE__);
        return {};
    }
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return process.readAllStandardOutput();
}

QList<XSession::Window> XSession::windowsWithTitles(qint64 pid)
{
    // The window manager's client list: managed, mapped windows with their process and title,
    // in one call (xdotool's --name cannot match Japanese titles).
    QList<Window> windows;
    const QString out = QString::fromUtf8(run(QStringLiteral("wmctrl"), {QStringLiteral("-lp")}));
    for (const QString &line : out.split(u'\n', Qt::SkipEmptyParts)) {
        // id desktop pid host title
        const QStringList fields = line.split(u' ', Qt::SkipEmptyParts);
        if (fields.size() >= 4 && fields.at(2).toLongLong() == pid)
            windows.append({fields.at(0), fields.mid(4).join(u' ')});
    }
    return windows;
}

QStringList XSession::windowsOf(qint64 pid)
{
    QStringList ids;
    for (const Window &window : windowsWithTitles(pid))
        ids.append(window.id);
    return ids;
}

QString XSession::windowWithTitle(qint64 pid, const QString &title)
{
    for (const Window &window : windowsWithTitles(pid)) {
        if (window.title == title)
            return window.id;
    }
    return {};
}

QString XSession::activeWindow()
{
    return rootWindows(run(QStringLiteral("xprop"),
                           {QStringLiteral("-root"), QStringLiteral("_NET_ACTIVE_WINDOW")}))
            .value(0);
}

QString XSession::topWindow()
{
    // Listed bottom to top.
    const QStringList stacking = rootWindows(
            run(QStringLiteral("xprop"),
                {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")}));
    return stacking.isEmpty() ? QString() : stacking.constLast();
}

bool XSession::syncWithWindowManager(const QString &window)
{
    for (const bool above : {true, false}) {
        run(u"wmctrl"_s,
            {u"-i"_s, u"-r"_s, window, u"-b"_s, above ? u"add,above"_s : u"remove,above"_s});
        const bool done = waitFor(
                [&] {
                    return run(u"xprop"_s, {u"-id"_s, window, u"_NET_WM_STATE"_s})
                                   .contains("_NET_WM_STATE_ABOVE")
                            == above;
                },
                15000, 10);
        if (!done)
            return false;
    }
    return true;
}

QString XSession::diagnostics()
{
    QString out
            = QStringLiteral("display %1, Xvfb %2: %3")
                      .arg(m_display,
                           m_server.running() ? QStringLiteral("running") : QStringLiteral("ended"),
                           QString::fromStdString(m_server.log()));
    for (const auto &process : m_processes) {
        out += QStringLiteral("; %1 %2: %3")
                       .arg(process->program(),
                            process->state() == QProcess::Running
                                    ? QStringLiteral("running")
                                    : QStringLiteral("ended with %1").arg(process->exitCode()),
                            QString::fromLocal8Bit(process->readAllStandardError()).trimmed());
    }
    return out;
}

QImage XSession::grab(const QString &window)
{
    return QImage::fromData(run(QStringLiteral("import"),
                                {QStringLiteral("-window"), window, QStringLiteral("png:-")}),
                            "PNG")
            .convertToFormat(QImage::Format_RGB32);
}

void XSession::click(const QString &window, QPoint at, int button)
{
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(at.x()),
         QString::number(at.y()), QStringLiteral("click"), QString::number(button)});
}

void XSession::key(const QString &window, const QStringList &keys)
{
    // Real key presses (XTEST) into the window, once the window manager has activated it.
    run(QStringLiteral("xdotool"),
        QStringList{QStringLiteral("windowactivate"), QStringLiteral("--sync"), window,
                    QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("20")}
                + keys);
}
