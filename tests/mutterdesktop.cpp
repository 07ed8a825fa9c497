#include "mutterdesktop.h"

#include "endtoend.h"

#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int Deadline = 15000;

const QString RemoteDesktop = u"org.gnome.Mutter.RemoteDesktop"_s;
const QString ScreenCast = u"org.gnome.Mutter.ScreenCast"_s;

} // namespace

void MutterDesktop::start()
{
    const QString dir = m_testSession.path();
    QVERIFY2(m_testSession.isValid(), qPrintable(m_testSession.error()));
    m_env = m_testSession.environment();

    // A session bus of its own, PipeWire for the screen cast, then mutter with XWayland.
    QVERIFY2(m_testSession.startBus(TestSession::Activation::Installed),
             qPrintable(m_testSession.error()));
    m_env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, m_testSession.busAddress());
    const QString address = m_env.value(u"DBUS_SESSION_BUS_ADDRESS"_s);

    // WirePlumber links the screen cast to its readers; it gives up at once when PipeWire is
    // not there yet.
    m_pipewire.setProcessEnvironment(m_env);
    m_pipewire.setStandardOutputFile(dir + u"/pipewire.log"_s);
    m_pipewire.setProcessChannelMode(QProcess::MergedChannels);
    m_pipewire.start(u"pipewire"_s, {});
    QVERIFY(m_pipewire.waitForStarted());
    bool answers = false;
    QVERIFY(waitFor([&] {
        return !run(u"pw-cli"_s, {u"info"_s, u"0"_s}, &answers).isEmpty() && answers;
    }));
    m_wireplumber.setProcessEnvironment(m_env);
    m_wireplumber.setStandardOutputFile(dir + u"/wireplumber.log"_s);
    m_wireplumber.setProcessChannelMode(QProcess::MergedChannels);
    m_wireplumber.start(u"wireplumber"_s, {});
    QVERIFY(m_wireplumber.waitForStarted());
    QVERIFY2(waitFor([&] {
                 return m_wireplumber.state() != QProcess::Running
                         || run(u"pw-cli"_s, {u"ls"_s, u"Client"_s}, &answers)
                                    .toLower()
                                    .contains("wireplumber");
             }) && m_wireplumber.state() == QProcess::Running,
             "WirePlumber did not start");

    // GNOME's button layout, which its settings daemon hands to GTK in a GNOME session:
    // mutter 48 draws the title bars of X11 windows with GTK.
    QVERIFY(QDir(dir).mkpath(u".config/gtk-4.0"_s));
    QFile gtk(dir + u"/.config/gtk-4.0/settings.ini"_s);
    QVERIFY(gtk.open(QIODevice::WriteOnly));
    gtk.write("[Settings]\ngtk-decoration-layout=appmenu:close\n");
    gtk.close();

    // The X servers' socket directory: a booted system makes it (systemd-tmpfiles), a bare
    // root may lack it, and mutter 48 does not make it itself.
    const QString sockets = u"/tmp/.X11-unix"_s;
    if (!QFileInfo::exists(sockets)) {
        QVERIFY(QDir().mkpath(sockets));
        QCOMPARE(::chmod(qPrintable(sockets), 01777), 0);
    }

    // Without its effects, as mutter's own tests run it: a window that has just appeared is
    // scaled up from half size about its centre for a quarter second, and a press on its corner
    // in that time falls on the desktop under it (here about one press in ten at its corner).
    QProcessEnvironment mutterEnv = m_env;
    mutterEnv.insert(u"MUTTER_DEBUG_DISABLE_ANIMATIONS"_s, u"1"_s);
    m_mutter.setProcessEnvironment(mutterEnv);
    // Its output, XWayland's included, outlives the run in a file: a run whose X server went
    // away is told by it.
    QFile::remove(m_log);
    m_mutter.setStandardOutputFile(m_log);
    m_mutter.setProcessChannelMode(QProcess::MergedChannels);
    m_mutter.start(u"mutter"_s,
                   {u"--headless"_s, u"--wayland"_s, u"--virtual-monitor"_s, u"1024x768"_s});
    QVERIFY(m_mutter.waitForStarted());
    QByteArray log;
    const QRegularExpression x11(u"Using public X11 display (:\\d+)"_s);
    QRegularExpressionMatch display;
    QVERIFY2(waitFor([&] {
                 QFile file(m_log);
                 if (file.open(QIODevice::ReadOnly))
                     log = file.readAll();
                 display = x11.match(QString::fromUtf8(log));
                 return display.hasMatch() && QFile::exists(dir + u"/wayland-0"_s);
             }),
             log.constData());
    qInfo("mutter's output: %s", qPrintable(m_log));
    m_env.insert(u"WAYLAND_DISPLAY"_s, u"wayland-0"_s);
    m_env.insert(u"DISPLAY"_s, display.captured(1));
    const QStringList auth
            = QDir(dir).entryList({u".mutter-Xwaylandauth.*"_s}, QDir::Files | QDir::Hidden);
    if (!auth.isEmpty())
        m_env.insert(u"XAUTHORITY"_s, dir + u'/' + auth.first());

    // The remote desktop, with a screen cast of the monitor: absolute pointer motion is in
    // the cast's coordinates, here the screen's.
    m_dbus = QDBusConnection::connectToBus(address, u"mutter"_s);
    QVERIFY(m_dbus.isConnected());
    QDBusMessage reply;
    QVERIFY(waitFor([&] {
        reply = call(u"/org/gnome/Mutter/RemoteDesktop"_s, RemoteDesktop, u"CreateSession"_s);
        return reply.type() == QDBusMessage::ReplyMessage;
    }));
    m_session = reply.arguments().value(0).value<QDBusObjectPath>().path();
    reply = call(m_session, u"org.freedesktop.DBus.Properties"_s, u"Get"_s,
                 {RemoteDesktop + u".Session"_s, u"SessionId"_s});
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    const QString id = reply.arguments().value(0).value<QDBusVariant>().variant().toString();
    reply = call(u"/org/gnome/Mutter/ScreenCast"_s, ScreenCast, u"CreateSession"_s,
                 {QVariantMap{{u"remote-desktop-session-id"_s, id}}});
    QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
    const QString cast = reply.arguments().value(0).value<QDBusObjectPath>().path();
    // The pointer drawn into the cast: its motion makes mutter send frames for screenshots.
    reply = call(cast, ScreenCast + u".Session"_s, u"RecordMonitor"_s,
                 {u"Meta-0"_s, QVariantMap{{u"cursor-mode"_s, 1u}}});
    QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
    m_stream = reply.arguments().value(0).value<QDBusObjectPath>().path();
    QVERIFY(m_dbus.connect(ScreenCast, m_stream, ScreenCast + u".Stream"_s,
                           u"PipeWireStreamAdded"_s, this, SLOT(streamAdded(uint))));
    reply = call(m_session, RemoteDesktop + u".Session"_s, u"Start"_s);
    QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
    QVERIFY2(waitFor([&] { return m_node != 0; }), "no screen cast");

    // The first input of a new remote seat can be lost: a harmless key goes first.
    keys({{Evdev::KeyLeftShift}});
    pointerAt(QPoint(1000, 700));
}

void MutterDesktop::stop()
{
    if (!m_session.isEmpty())
        call(m_session, RemoteDesktop + u".Session"_s, u"Stop"_s);
    for (QProcess *process : {&m_mutter, &m_wireplumber, &m_pipewire})
        endProcess(*process);
    m_testSession.stop();
}

void MutterDesktop::launch(QProcess &program, const QString &binary)
{
    // As a GNOME session starts it, with mutter's XWayland. The test's bus is there to drive
    // mutter, not for the program.
    m_windows.setProgram(&program);
    QProcessEnvironment env = m_env;
    setSessionBus(env);
    QVERIFY(startInWaylandSession(program, binary, env));
}

QByteArray MutterDesktop::run(const QString &program, const QStringList &args, bool *ok)
{
    return XWindows::runIn(m_env, program, args, ok);
}

QDBusMessage MutterDesktop::call(const QString &path, const QString &interface,
                                 const QString &method, const QVariantList &args)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
            interface.startsWith(ScreenCast) ? ScreenCast : RemoteDesktop, path, interface, method);
    message.setArguments(args);
    return m_dbus.call(message, QDBus::Block, Deadline);
}

QPoint MutterDesktop::pointer()
{
    const QString location = QString::fromUtf8(run(u"xdotool"_s, {u"getmouselocation"_s}));
    const QRegularExpressionMatch match
            = QRegularExpression(u"x:(-?\\d+) y:(-?\\d+)"_s).match(location);
    return QPoint(match.captured(1).toInt(), match.captured(2).toInt());
}

void MutterDesktop::pointerAt(const QPoint &at)
{
    call(m_session, RemoteDesktop + u".Session"_s, u"NotifyPointerMotionAbsolute"_s,
         {m_stream, double(at.x()), double(at.y())});
}

void MutterDesktop::moveTo(const QPoint &at)
{
    // Until the X server has the pointer there: a button must not go down before the motion
    // has arrived. (XWayland knows the pointer only over its own windows; every target is one.)
    // The pointer comes from a pixel beside: left where the last row's press was, the X server
    // would report it there at once, before a window newly under it has had any motion.
    const QPoint beside = at + QPoint(at.x() > 0 ? -1 : 1, 0);
    for (const QPoint &to : {beside, at}) {
        QVERIFY2(waitFor([&] {
                     pointerAt(to);
                     return waitFor([&] { return pointer() == to; }, 500);
                 }),
                 qPrintable(u"the pointer did not get to %1,%2"_s.arg(to.x()).arg(to.y())));
    }
}

void MutterDesktop::press(const QPoint &at, uint button, bool refusable)
{
    // Over a window that mutter 48 keeps from input XWayland never gets the pointer: such a
    // press does not wait for it.
    if (refusable)
        pointerAt(at);
    else
        moveTo(at);
    for (const bool down : {true, false}) {
        const QDBusMessage reply = call(m_session, RemoteDesktop + u".Session"_s,
                                        u"NotifyPointerButton"_s, {int(button), down});
        QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
    }
}

void MutterDesktop::keys(const QList<Chord> &chords)
{
    auto key = [&](uint code, bool down) {
        const QDBusMessage reply = call(m_session, RemoteDesktop + u".Session"_s,
                                        u"NotifyKeyboardKeycode"_s, {code, down});
        QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
    };
    for (const Chord &chord : chords) {
        for (const uint code : chord)
            key(code, true);
        for (auto it = chord.crbegin(); it != chord.crend(); ++it)
            key(*it, false);
    }
}

void MutterDesktop::place(const QString &title, const QPoint &at)
{
    // The title bar may count for mutter: the client area lands about there. mutter makes a new
    // window the active one before it frames it, and places it when it frames it, undoing a move
    // made before: when its frames client has just crashed and come back (it does, now and then,
    // as the previous program's windows go), the new clock stays unframed for seconds, and a
    // move made meanwhile was undone, so that the next press fell on the empty desktop. The
    // frame's extents tell that it is framed.
    const qulonglong id = m_windows.ids(title).value(0);
    QVERIFY(id);
    QVERIFY2(waitFor([&] { return m_windows.titleBar(id) > 0; }),
             qPrintable(u"mutter did not frame %1"_s.arg(title)));
    m_windows.place(id, at);
}

void MutterDesktop::activate(const QString &title)
{
    // A press on the title bar, as a user brings a window forward.
    const qulonglong id = m_windows.ids(title).value(0);
    const QRect client = m_windows.clientArea(id);
    press(QPoint(client.left() + 8, client.top() - m_windows.titleBar(id) / 2), Evdev::ButtonLeft,
          false);
}

void MutterDesktop::close(const QString &title)
{
    // The close button is square, as high as the title bar, at its right end. A press on the
    // title bar first: mutter 48's title bars (drawn by a GTK program of its own) have been
    // seen to lose the first press they get.
    const qulonglong id = m_windows.ids(title).value(0);
    QVERIFY(id);
    const QRect client = m_windows.clientArea(id);
    const int bar = m_windows.titleBar(id);
    press(QPoint(client.left() + 8, client.top() - bar / 2), Evdev::ButtonLeft, false);
    press(QPoint(client.right() - bar / 2, client.top() - bar / 2), Evdev::ButtonLeft, false);
}

void MutterDesktop::request(const QString &title, Request request)
{
    const qulonglong id = m_windows.ids(title).value(0);
    QVERIFY(id);
    const QRect client = m_windows.clientArea(id);
    const QPoint bar(client.left() + client.width() / 4, client.top() - m_windows.titleBar(id) / 2);
    switch (request) {
    case Request::MaximiseKey:
        keys({{Evdev::KeyLeftMeta, Evdev::KeyUp}});
        break;
    case Request::MaximiseDoubleClick:
        press(bar, Evdev::ButtonLeft, false);
        press(bar, Evdev::ButtonLeft, false);
        break;
    case Request::MaximiseButton:
        QFAIL("mutter draws no maximise button here");
    case Request::MaximiseAction:
        m_windows.maximise(id);
        break;
    case Request::MinimiseKey:
        keys({{Evdev::KeyLeftMeta, Evdev::KeyH}});
        break;
    case Request::MinimiseAction:
        m_windows.minimise(id);
        break;
    }
}

QImage MutterDesktop::screenshot()
{
    // One frame of the screen cast. mutter sends frames when something changes, so the
    // pointer wiggles in a free corner until one has come. Now and then the cast's client
    // gets none at all: it is started again rather than waited for.
    const QString file = m_testSession.filePath(u"screen.png"_s);
    QImage frame;
    const QDeadlineTimer deadline(upTo(15000));
    while (frame.isNull() && !deadline.hasExpired()) {
        QFile::remove(file);
        QProcess gst;
        gst.setProcessEnvironment(m_env);
        gst.start(u"gst-launch-1.0"_s,
                  {u"-q"_s, u"pipewiresrc"_s, u"path=%1"_s.arg(m_node), u"num-buffers=1"_s, u"!"_s,
                   u"videoconvert"_s, u"!"_s, u"pngenc"_s, u"!"_s, u"filesink"_s,
                   u"location="_s + file});
        int wiggle = 0;
        const bool done = waitFor(
                [&] {
                    pointerAt(QPoint(1010 + wiggle++ % 2, 760));
                    return gst.waitForFinished(100);
                },
                3000);
        if (!done) {
            gst.kill();
            gst.waitForFinished();
            continue;
        }
        frame = QImage(file);
    }
    return frame.convertToFormat(QImage::Format_RGB32);
}
