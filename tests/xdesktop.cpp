#include "xdesktop.h"

#include "endtoend.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// xdotool's names of the keys the rows press.
QString keysym(uint code)
{
    static const QHash<uint, QString> names{
            {Evdev::KeyEscape, u"Escape"_s},
            {Evdev::Key3, u"3"_s},
            {Evdev::Key8, u"8"_s},
            {Evdev::Key0, u"0"_s},
            {Evdev::KeyEnter, u"Return"_s},
            {Evdev::KeyP, u"p"_s},
            {Evdev::KeyTab, u"Tab"_s},
            {Evdev::KeySpace, u"space"_s},
            {Evdev::KeyLeftCtrl, u"ctrl"_s},
            {Evdev::KeyA, u"a"_s},
            {Evdev::KeyF, u"f"_s},
            {Evdev::KeyH, u"h"_s},
            {Evdev::KeyLeftShift, u"shift"_s},
            {Evdev::KeyLeftAlt, u"alt"_s},
            {Evdev::KeyF4, u"F4"_s},
            {Evdev::KeyF10, u"F10"_s},
            {Evdev::KeyUp, u"Up"_s},
            {Evdev::KeyPageUp, u"Prior"_s},
            {Evdev::KeyPageDown, u"Next"_s},
            {Evdev::KeyLeftMeta, u"super"_s},
            {Evdev::KeyMenu, u"Menu"_s},
    };
    return names.value(code);
}

} // namespace

QProcessEnvironment XDesktop::environment() const
{
    // No Wayland display and an X session's type: the program must take this X display.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM", "LC_ALL",
                             "LC_TIME", "LANGUAGE", "DBUS_SESSION_BUS_ADDRESS"})
        env.remove(QLatin1String(name));
    env.insert(u"XDG_SESSION_TYPE"_s, u"x11"_s);
    env.insert(u"XDG_RUNTIME_DIR"_s, m_dir.path());
    env.insert(u"HOME"_s, m_dir.path());
    env.insert(u"XDG_CONFIG_HOME"_s, m_dir.filePath(u"config"_s));
    env.insert(u"DISPLAY"_s, QString::fromStdString(m_server.display()));
    env.insert(u"LANG"_s, u"ja_JP.UTF-8"_s);
    return env;
}

void XDesktop::start()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QFile::setPermissions(m_dir.path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QVERIFY(QDir(m_dir.path()).mkpath(u"config/glib-2.0/settings"_s));
    QVERIFY(QFile::copy(QStringLiteral(VARNELO_WM_SETTINGS),
                        m_dir.filePath(u"config/glib-2.0/settings/keyfile"_s)));
    QVERIFY2(m_server.start("1024x768x24", upTo(20000)), m_server.error().c_str());

    QProcessEnvironment env = environment();
    // Metacity's settings from the session's own file, not from the user's desktop.
    env.insert(u"GSETTINGS_BACKEND"_s, u"keyfile"_s);
    m_wm.setProcessEnvironment(env);
    m_wm.setStandardOutputFile(m_dir.filePath(u"wm.log"_s));
    m_wm.setProcessChannelMode(QProcess::MergedChannels);
    QString name;
    if (m_windowManager == u"metacity") {
        m_wm.start(u"metacity"_s, {u"--sm-disable"_s});
        name = u"Metacity"_s;
    } else {
        // xfwm4 reads its settings through Xfconf, which the session bus starts.
        m_bus.setProcessEnvironment(env);
        m_bus.start(u"dbus-daemon"_s,
                    {u"--session"_s, u"--nofork"_s, u"--print-address"_s,
                     u"--address=unix:path="_s + m_dir.filePath(u"bus"_s)});
        QVERIFY(m_bus.waitForStarted());
        QVERIFY(waitFor([&] { return m_bus.canReadLine() || m_bus.waitForReadyRead(50); }));
        env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, QString::fromUtf8(m_bus.readLine().trimmed()));
        env.insert(u"NO_AT_BRIDGE"_s, u"1"_s);
        m_wm.setProcessEnvironment(env);
        // Its compositor draws nothing a test needs, and wants GL.
        m_wm.start(u"xfwm4"_s, {u"--compositor=off"_s, u"--sm-client-disable"_s});
        name = u"Xfwm4"_s;
    }
    QVERIFY(m_wm.waitForStarted());
    // The window manager names itself on its check window once it takes the screen's window
    // requests (a window mapped from then on is managed).
    QVERIFY2(waitFor([&] {
                 if (m_wm.state() != QProcess::Running)
                     return true;
                 bool ok = false;
                 const QList<qulonglong> check = XWindows::windowsIn(
                         run(u"xprop"_s, {u"-root"_s, u"_NET_SUPPORTING_WM_CHECK"_s}, &ok));
                 return ok && !check.isEmpty()
                         && m_windows.property(check.first(), u"_NET_WM_NAME"_s)
                                    .contains('"' + name.toUtf8() + '"');
             }) && m_wm.state() == QProcess::Running,
             qPrintable(m_windowManager + u" did not start"_s));
}

void XDesktop::stop()
{
    endProcess(m_wm);
    endProcess(m_bus);
    m_server.stop();
}

void XDesktop::launch(QProcess &program, const QString &binary)
{
    m_windows.setProgram(&program);
    QProcessEnvironment env = environment();
    setSessionBus(env);
    if (m_scale != 1)
        env.insert(u"QT_SCALE_FACTOR"_s, QString::number(m_scale));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(binary, {});
    QVERIFY(program.waitForStarted());
}

QByteArray XDesktop::run(const QString &tool, const QStringList &args, bool *ok)
{
    return XWindows::runIn(environment(), tool, args, ok);
}

void XDesktop::press(const QPoint &at, uint button, bool)
{
    const QString number = button == Evdev::ButtonRight ? u"3"_s
            : button == Evdev::ButtonMiddle             ? u"2"_s
                                                        : u"1"_s;
    run(u"xdotool"_s,
        {u"mousemove"_s, QString::number(at.x()), QString::number(at.y()), u"click"_s, number});
}

void XDesktop::keys(const QList<Chord> &chords)
{
    QStringList args{u"key"_s, u"--delay"_s, u"20"_s};
    for (const Chord &chord : chords) {
        QStringList names;
        for (const uint code : chord)
            names << keysym(code);
        args << names.join(u'+');
    }
    run(u"xdotool"_s, args);
}

void XDesktop::place(const QString &title, const QPoint &at)
{
    // Window managers differ in whether the frame or the client goes there: the client area
    // lands about there.
    const qulonglong id = m_windows.ids(title).value(0);
    QVERIFY(id);
    m_windows.place(id, at);
}

void XDesktop::activate(const QString &title)
{
    // As a taskbar asks for it.
    run(u"wmctrl"_s, {u"-i"_s, u"-a"_s, QString::number(m_windows.ids(title).value(0))});
}

void XDesktop::close(const QString &title)
{
    // The window manager's close, as from the title bar's close button.
    run(u"wmctrl"_s, {u"-i"_s, u"-c"_s, QString::number(m_windows.ids(title).value(0))});
}

void XDesktop::request(const QString &title, Request request)
{
    const qulonglong id = m_windows.ids(title).value(0);
    QVERIFY(id);
    const QRect client = m_windows.clientArea(id);
    const QPoint bar(client.left() + client.width() / 4, client.top() - m_windows.titleBar(id) / 2);
    const bool metacity = m_windowManager == u"metacity";
    switch (request) {
    case Request::MaximiseKey:
        keys({metacity ? Chord{Evdev::KeyLeftMeta, Evdev::KeyUp}
                       : Chord{Evdev::KeyLeftAlt, Evdev::KeyF10}});
        break;
    case Request::MaximiseDoubleClick:
        run(u"xdotool"_s,
            {u"mousemove"_s, QString::number(bar.x()), QString::number(bar.y()), u"click"_s,
             u"--repeat"_s, u"2"_s, u"--delay"_s, u"50"_s, u"1"_s});
        break;
    case Request::MaximiseButton:
        QFAIL("no maximise button here");
    case Request::MaximiseAction:
        m_windows.maximise(id);
        break;
    case Request::MinimiseKey:
        keys({metacity ? Chord{Evdev::KeyLeftMeta, Evdev::KeyH}
                       : Chord{Evdev::KeyLeftAlt, Evdev::KeyF9}});
        break;
    case Request::MinimiseAction:
        m_windows.minimise(id);
        break;
    }
}

QImage XDesktop::screenshot()
{
    return QImage::fromData(run(u"import"_s, {u"-window"_s, u"root"_s, u"png:-"_s}), "PNG")
            .convertToFormat(QImage::Format_RGB32);
}
