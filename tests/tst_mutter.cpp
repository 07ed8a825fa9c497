#include "endtoend.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int Deadline = 15000;

// evdev codes, as mutter's remote desktop takes them.
constexpr int ButtonLeft = 0x110;
constexpr int ButtonRight = 0x111;
constexpr int ButtonMiddle = 0x112;
constexpr uint KeyEscape = 1, Key0 = 11, Key3 = 4, Key8 = 9, KeyEnter = 28, KeyLeftCtrl = 29,
               KeyA = 30, KeyF = 33, KeyH = 35, KeyLeftShift = 42, KeyLeftAlt = 56, KeyF10 = 68,
               KeyMenu = 127;

const QString RemoteDesktop = u"org.gnome.Mutter.RemoteDesktop"_s;
const QString ScreenCast = u"org.gnome.Mutter.ScreenCast"_s;

// Keys pressed in order and released in reverse: {key}, {modifier, key}.
using Chord = QList<uint>;

// The settings window's buttons, centres in its client area.
const QPoint FrameColourButton(56, 24);
const QPoint DatePanelColourButton(56, 72);
const QPoint ClosingButton(56, 272);

} // namespace

// Takes the PipeWire node of the screen cast once mutter has set it up.
class StreamWatcher : public QObject
{
    Q_OBJECT

public:
    uint node = 0;

public slots:
    void added(uint id) { node = id; }
};

// The real program in a Wayland session of a headless mutter, GNOME's compositor, which offers
// Wayland clients no title bars of its own: left to itself the program runs through mutter's
// XWayland, and mutter draws its title bars and places its dialogs. Pointer and keys go in
// through mutter's own seat, from its remote-desktop interface as a remote user's would; the
// screen cast that comes with it gives absolute pointer positions and screenshots. X11 tools
// on XWayland's display tell windows, focus and stacking.
class MutterTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void clockWindow();
    void titleBarsOfferOnlyClose();
    void framePressOpensSettings_data();
    void framePressOpensSettings();
    void panelPressOpensNothing_data();
    void panelPressOpensNothing();
    void pressOnClockLeavesSettingsInFront_data();
    void pressOnClockLeavesSettingsInFront();
    void menuKeysOpenSettings_data();
    void menuKeysOpenSettings();
    void colourDialog();
    void closingButtonClosesSettings();
    void closingClockThenSettingsEndsProgram();

private:
    QByteArray run(const QString &program, const QStringList &args, bool *ok = nullptr);
    QDBusMessage call(const QString &path, const QString &interface, const QString &method,
                      const QVariantList &args = {});
    // The program's window of that title on the X display, or 0.
    qulonglong windowId(const QString &title);
    QRect clientArea(qulonglong id);
    QByteArray property(qulonglong id, const QString &name);
    qulonglong activeWindow();
    QList<qulonglong> stacking(); // bottom to top
    QPoint pointer();
    void moveTo(const QPoint &at);
    // A press and release there. Unconfirmed, it does not wait for XWayland to have the
    // pointer there, which it never does over a window that mutter 48 keeps from input.
    void press(const QPoint &at, int button = ButtonLeft, bool confirmed = true);
    // A press on the title bar, then on its close button: mutter 48's title bars (drawn by a
    // GTK program of its own) have been seen to lose the first press they get.
    void closeWithTitleBar(qulonglong id);
    void keys(const QList<Chord> &chords);
    // The centre of the close button that mutter draws in the window's title bar.
    QPoint closeButton(qulonglong id);
    QImage screenshot();
    bool isActive(const QString &title);
    // Opens the settings window with a press on the clock's frame, and puts it beside the
    // clock.
    void openSettings();
    // Moves a window's client area to about there (the title bar may count for mutter).
    void place(qulonglong id, const QPoint &at);

    QTemporaryDir m_runtime{QDir::tempPath() + u"/varnelo-mutter-XXXXXX"_s};
    QProcessEnvironment m_env;
    QProcess m_bus;
    QProcess m_pipewire;
    QProcess m_wireplumber;
    QProcess m_mutter;
    QProcess m_program;
    QDBusConnection m_dbus{u"none"_s};
    QString m_session;
    QString m_stream;
    StreamWatcher m_watcher;
};

void MutterTest::initTestCase()
{
    QVERIFY(m_runtime.isValid());
    const QString dir = m_runtime.path();
    QVERIFY(QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    m_env = QProcessEnvironment::systemEnvironment();
    for (const QString &name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"XAUTHORITY"_s,
                                u"QT_QPA_PLATFORM"_s, u"DBUS_SESSION_BUS_ADDRESS"_s})
        m_env.remove(name);
    m_env.insert(u"XDG_RUNTIME_DIR"_s, dir);
    m_env.insert(u"HOME"_s, dir);
    m_env.insert(u"XDG_SESSION_TYPE"_s, u"wayland"_s);

    // A session bus of its own, PipeWire for the screen cast, then mutter with XWayland.
    m_bus.setProcessEnvironment(m_env);
    m_bus.start(u"dbus-daemon"_s,
                {u"--session"_s, u"--nofork"_s, u"--print-address"_s,
                 u"--address=unix:path="_s + dir + u"/bus"_s});
    QVERIFY(m_bus.waitForStarted());
    QVERIFY(waitFor([&] { return m_bus.canReadLine() || m_bus.waitForReadyRead(50); }));
    const QString address = QString::fromUtf8(m_bus.readLine().trimmed());
    m_env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, address);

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

    m_mutter.setProcessEnvironment(m_env);
    m_mutter.setProcessChannelMode(QProcess::MergedChannels);
    m_mutter.start(u"mutter"_s,
                   {u"--headless"_s, u"--wayland"_s, u"--virtual-monitor"_s, u"1024x768"_s});
    QVERIFY(m_mutter.waitForStarted());
    QByteArray log;
    const QRegularExpression x11(u"Using public X11 display (:\\d+)"_s);
    QRegularExpressionMatch display;
    QVERIFY2(waitFor([&] {
                 m_mutter.waitForReadyRead(50);
                 log += m_mutter.readAll();
                 display = x11.match(QString::fromUtf8(log));
                 return display.hasMatch() && QFile::exists(dir + u"/wayland-0"_s);
             }),
             log.constData());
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
                           u"PipeWireStreamAdded"_s, &m_watcher, SLOT(added(uint))));
    reply = call(m_session, RemoteDesktop + u".Session"_s, u"Start"_s);
    QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
    QVERIFY2(waitFor([&] { return m_watcher.node != 0; }), "no screen cast");

    // The first input of a new remote seat can be lost: a harmless key goes first.
    keys({{KeyLeftShift}});
    call(m_session, RemoteDesktop + u".Session"_s, u"NotifyPointerMotionAbsolute"_s,
         {m_stream, 1000.0, 700.0});
}

void MutterTest::init()
{
    // As a GNOME session starts it, with mutter's XWayland. It gets no session bus; the
    // test's bus is there to drive mutter.
    QProcessEnvironment env = m_env;
    env.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
    QVERIFY(startInWaylandSession(m_program, QStringLiteral(VARNELO_BINARY), env));
    QVERIFY2(waitFor([&] { return isActive(u"Varnelo"_s); }),
             "no active clock window on XWayland's display");
    // The same place on every mutter (43 puts new windows at the top left, 48 in the middle),
    // clear of the settings window's; then the pointer enters it, so that a press where it
    // already is reaches it.
    place(windowId(u"Varnelo"_s), QPoint(40, 80));
    moveTo(clientArea(windowId(u"Varnelo"_s)).center());
}

void MutterTest::cleanup()
{
    m_program.kill();
    m_program.waitForFinished();
    QVERIFY(waitFor([&] { return !windowId(u"Varnelo"_s) && !windowId(u"設定"_s); }));
}

void MutterTest::cleanupTestCase()
{
    if (!m_session.isEmpty())
        call(m_session, RemoteDesktop + u".Session"_s, u"Stop"_s);
    for (QProcess *process : {&m_mutter, &m_wireplumber, &m_pipewire, &m_bus})
        endProcess(*process);
}

QByteArray MutterTest::run(const QString &program, const QStringList &args, bool *ok)
{
    QProcess process;
    QProcessEnvironment env = m_env;
    env.insert(u"LC_ALL"_s, u"C.UTF-8"_s);
    process.setProcessEnvironment(env);
    process.start(program, args);
    if (!process.waitForFinished(upTo(Deadline)))
        process.kill();
    process.waitForFinished();
    const bool ran = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (ok)
        *ok = ran;
    else if (!ran)
        // A broken tool must not pass for an answer: no window, no property.
        QTest::qFail(qPrintable(u"%1 %2 failed: %3"_s.arg(
                             program, args.join(u' '),
                             QString::fromLocal8Bit(process.readAllStandardError()))),
                     __FILE__, __LINE__);
    return process.readAllStandardOutput();
}

QDBusMessage MutterTest::call(const QString &path, const QString &interface, const QString &method,
                              const QVariantList &args)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
            interface.startsWith(ScreenCast) ? ScreenCast : RemoteDesktop, path, interface, method);
    message.setArguments(args);
    return m_dbus.call(message, QDBus::Block, Deadline);
}

qulonglong MutterTest::windowId(const QString &title)
{
    // wmctrl -lp: id desktop pid host title. (xdotool cannot match Japanese titles.) It fails
    // when a window of the list goes while it reads them: then it is asked again.
    QByteArray out;
    bool ok = false;
    if (!waitFor([&] {
            out = run(u"wmctrl"_s, {u"-lp"_s}, &ok);
            return ok;
        })) {
        QTest::qFail("wmctrl -lp kept failing", __FILE__, __LINE__);
        return 0;
    }
    const QString list = QString::fromUtf8(out);
    for (const QString &line : list.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(u' ', Qt::SkipEmptyParts);
        if (fields.size() >= 5 && fields.at(2).toLongLong() == m_program.processId()
            && fields.mid(4).join(u' ') == title)
            return fields.at(0).toULongLong(nullptr, 16);
    }
    return 0;
}

QRect MutterTest::clientArea(qulonglong id)
{
    // xwininfo without a window waits for the user to pick one.
    if (!id)
        return {};
    const QString info = QString::fromUtf8(run(u"xwininfo"_s, {u"-id"_s, QString::number(id)}));
    auto field = [&](const QString &label) {
        const QRegularExpression re(label + u":\\s+(-?\\d+)"_s);
        return re.match(info).captured(1).toInt();
    };
    return QRect(field(u"Absolute upper-left X"_s), field(u"Absolute upper-left Y"_s),
                 field(u"Width"_s), field(u"Height"_s));
}

QByteArray MutterTest::property(qulonglong id, const QString &name)
{
    return run(u"xprop"_s, {u"-id"_s, QString::number(id), name});
}

namespace {

// The windows of a root property such as "_NET_ACTIVE_WINDOW(WINDOW): window id # 0x400005".
QList<qulonglong> windowsIn(const QByteArray &property)
{
    QList<qulonglong> ids;
    if (!property.contains('#'))
        return ids;
    for (const QByteArray &id : property.mid(property.indexOf('#') + 1).split(','))
        ids << id.trimmed().toULongLong(nullptr, 16);
    return ids;
}

} // namespace

qulonglong MutterTest::activeWindow()
{
    return windowsIn(run(u"xprop"_s, {u"-root"_s, u"_NET_ACTIVE_WINDOW"_s})).value(0);
}

QList<qulonglong> MutterTest::stacking()
{
    return windowsIn(run(u"xprop"_s, {u"-root"_s, u"_NET_CLIENT_LIST_STACKING"_s}));
}

bool MutterTest::isActive(const QString &title)
{
    const qulonglong id = windowId(title);
    return id && activeWindow() == id;
}

QPoint MutterTest::pointer()
{
    const QString location = QString::fromUtf8(run(u"xdotool"_s, {u"getmouselocation"_s}));
    const QRegularExpressionMatch match
            = QRegularExpression(u"x:(-?\\d+) y:(-?\\d+)"_s).match(location);
    return QPoint(match.captured(1).toInt(), match.captured(2).toInt());
}

void MutterTest::moveTo(const QPoint &at)
{
    // Until the X server has the pointer there: a button must not go down before the motion
    // has arrived. (XWayland knows the pointer only over its own windows; every target is one.)
    QVERIFY2(waitFor([&] {
                 call(m_session, RemoteDesktop + u".Session"_s, u"NotifyPointerMotionAbsolute"_s,
                      {m_stream, double(at.x()), double(at.y())});
                 return waitFor([&] { return pointer() == at; }, 500);
             }),
             qPrintable(u"the pointer did not get to %1,%2"_s.arg(at.x()).arg(at.y())));
}

void MutterTest::press(const QPoint &at, int button, bool confirmed)
{
    if (confirmed) {
        moveTo(at);
    } else {
        call(m_session, RemoteDesktop + u".Session"_s, u"NotifyPointerMotionAbsolute"_s,
             {m_stream, double(at.x()), double(at.y())});
    }
    for (const bool down : {true, false}) {
        const QDBusMessage reply = call(m_session, RemoteDesktop + u".Session"_s,
                                        u"NotifyPointerButton"_s, {button, down});
        QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
    }
}

void MutterTest::keys(const QList<Chord> &chords)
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

QPoint MutterTest::closeButton(qulonglong id)
{
    // The button is square, as high as the title bar, at its right end.
    const QList<QByteArray> extents
            = property(id, u"_NET_FRAME_EXTENTS"_s).split('=').value(1).split(',');
    const int titleBar = extents.value(2).trimmed().toInt();
    const QRect client = clientArea(id);
    return QPoint(client.right() - titleBar / 2, client.top() - titleBar / 2);
}

void MutterTest::closeWithTitleBar(qulonglong id)
{
    const QPoint button = closeButton(id);
    press(QPoint(clientArea(id).left() + 8, button.y()));
    press(button);
}

QImage MutterTest::screenshot()
{
    // One frame of the screen cast. mutter sends frames when something changes, so the
    // pointer wiggles in a free corner until one has come.
    const QString file = m_runtime.filePath(u"screen.png"_s);
    QFile::remove(file);
    QProcess gst;
    gst.setProcessEnvironment(m_env);
    gst.start(u"gst-launch-1.0"_s,
              {u"-q"_s, u"pipewiresrc"_s, u"path=%1"_s.arg(m_watcher.node), u"num-buffers=1"_s,
               u"!"_s, u"videoconvert"_s, u"!"_s, u"pngenc"_s, u"!"_s, u"filesink"_s,
               u"location="_s + file});
    int wiggle = 0;
    const bool done = waitFor([&] {
        call(m_session, RemoteDesktop + u".Session"_s, u"NotifyPointerMotionAbsolute"_s,
             {m_stream, 1010.0 + wiggle++ % 2, 760.0});
        return gst.waitForFinished(100);
    });
    if (!done) {
        gst.kill();
        gst.waitForFinished();
    }
    return QImage(file).convertToFormat(QImage::Format_RGB32);
}

void MutterTest::openSettings()
{
    press(clientArea(windowId(u"Varnelo"_s)).topLeft() + QPoint(2, 2));
    QVERIFY2(waitFor([&] { return isActive(u"設定"_s); }), "no active settings window");
    place(windowId(u"設定"_s), QPoint(300, 80));
}

void MutterTest::place(qulonglong id, const QPoint &at)
{
    run(u"xdotool"_s,
        {u"windowmove"_s, QString::number(id), QString::number(at.x()), QString::number(at.y())});
    QVERIFY(waitFor([&] {
        const QPoint now = clientArea(id).topLeft();
        return now.x() >= at.x() && now.x() < at.x() + 20 && now.y() >= at.y()
                && now.y() < at.y() + 60;
    }));
}

void MutterTest::clockWindow()
{
    // An X window of the program's own, with the clock's title and client area.
    const qulonglong clock = windowId(u"Varnelo"_s);
    QVERIFY(clock);
    QCOMPARE(clientArea(clock).size(), QSize(89, 61));
    QVERIFY(property(clock, u"_NET_WM_NAME"_s).contains("\"Varnelo\""));
}

void MutterTest::titleBarsOfferOnlyClose()
{
    openSettings();
    for (const QString &title : {u"Varnelo"_s, u"設定"_s}) {
        const QByteArray actions = property(windowId(title), u"_NET_WM_ALLOWED_ACTIONS"_s);
        QVERIFY2(actions.contains("_NET_WM_ACTION_CLOSE"), actions.constData());
        for (const char *action : {"_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ",
                                   "_NET_WM_ACTION_MAXIMIZE_VERT"})
            QVERIFY2(!actions.contains(action), actions.constData());
    }
}

void MutterTest::framePressOpensSettings_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QPoint>("at");
    QTest::newRow("left button, top-left corner") << ButtonLeft << QPoint(0, 0);
    QTest::newRow("right button, beside the time panel") << ButtonRight << QPoint(3, 40);
    QTest::newRow("middle button, between the panels") << ButtonMiddle << QPoint(44, 29);
    QTest::newRow("left button, right edge") << ButtonLeft << QPoint(88, 30);
    QTest::newRow("left button, bottom edge") << ButtonLeft << QPoint(44, 60);
}

void MutterTest::framePressOpensSettings()
{
    QFETCH(int, button);
    QFETCH(QPoint, at);
    press(clientArea(windowId(u"Varnelo"_s)).topLeft() + at, button);
    QVERIFY2(waitFor([&] { return isActive(u"設定"_s); }), "no active settings window");
    QCOMPARE(clientArea(windowId(u"設定"_s)).size(), QSize(119, 300));
}

void MutterTest::panelPressOpensNothing_data()
{
    QTest::addColumn<QPoint>("at");
    QTest::newRow("date panel") << QPoint(44, 15);
    QTest::newRow("time panel") << QPoint(44, 44);
}

void MutterTest::panelPressOpensNothing()
{
    QFETCH(QPoint, at);
    const qulonglong clock = windowId(u"Varnelo"_s);
    press(clientArea(clock).topLeft() + at);
    // The close button comes after the press, so the program has handled the press when it
    // closes the clock: with no other window open, it ends.
    closeWithTitleBar(clock);
    QVERIFY2(m_program.waitForFinished(upTo(Deadline)), "the program still runs: a window is open");
    QCOMPARE(m_program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_program.exitCode(), 0);
}

void MutterTest::pressOnClockLeavesSettingsInFront_data()
{
    QTest::addColumn<bool>("clockActive");
    QTest::newRow("settings window active") << false;
    QTest::newRow("clock active") << true;
}

void MutterTest::pressOnClockLeavesSettingsInFront()
{
    QFETCH(bool, clockActive);
    openSettings();
    const qulonglong clock = windowId(u"Varnelo"_s);
    const qulonglong settings = windowId(u"設定"_s);
    if (clockActive) {
        // A press on the time panel gives the clock the focus and raises it.
        press(clientArea(clock).topLeft() + QPoint(44, 44));
        QVERIFY(waitFor([&] { return activeWindow() == clock && stacking().value(1) == clock; }));
    }
    // The second press: the one settings window comes to the front and takes the focus.
    press(clientArea(clock).topLeft() + QPoint(2, 2));
    QVERIFY2(waitFor([&] {
                 return activeWindow() == settings && stacking() == QList{clock, settings};
             }),
             "the settings window is not active and on top after the press on the clock");
}

void MutterTest::menuKeysOpenSettings_data()
{
    QTest::addColumn<QList<Chord>>("chords");
    QTest::newRow("Menu") << QList<Chord>{{KeyMenu}};
    QTest::newRow("Shift+F10") << QList<Chord>{{KeyLeftShift, KeyF10}};
}

void MutterTest::menuKeysOpenSettings()
{
    QFETCH(QList<Chord>, chords);
    keys(chords);
    QVERIFY2(waitFor([&] { return isActive(u"設定"_s); }), "no active settings window");
}

void MutterTest::colourDialog()
{
    openSettings();
    const qulonglong clockId = windowId(u"Varnelo"_s);
    const qulonglong settings = windowId(u"設定"_s);
    const QRect clock = clientArea(clockId);
    const QImage before = screenshot();
    const QRect datePanel = QRect(clock.topLeft() + QPoint(6, 8), QSize(77, 15));
    const QRgb frame = before.pixel(clock.topLeft());
    QVERIFY(frame != qRgb(0xff, 0x80, 0x00));

    // The date panel's dialog, opened with a press; it opens over the settings window and
    // stays above it.
    press(clientArea(settings).topLeft() + DatePanelColourButton);
    qulonglong dialog = 0;
    QVERIFY2(
            waitFor([&] { return (dialog = windowId(u"色を選択"_s)) && activeWindow() == dialog; }),
            "no active colour dialog");
    QVERIFY(property(dialog, u"WM_TRANSIENT_FOR"_s)
                    .endsWith(QByteArray::number(settings, 16) + '\n'));
    QVERIFY(clientArea(dialog).intersects(clientArea(settings)));
    QCOMPARE(stacking().last(), dialog);

    // Modal to the settings window: moved off it, the dialog stays active and above it while
    // a press goes to a colour button of the settings window.
    run(u"xdotool"_s, {u"windowmove"_s, QString::number(dialog), u"450"_s, u"300"_s});
    QVERIFY(waitFor([&] { return !clientArea(dialog).intersects(clientArea(settings)); }));
    press(clientArea(settings).topLeft() + FrameColourButton, ButtonLeft, false);

    // A colour typed into the dialog's HTML field, then Escape: Cancel.
    keys({{KeyLeftAlt, KeyH},
          {KeyLeftCtrl, KeyA},
          {KeyLeftShift, Key3},
          {Key0},
          {Key0},
          {Key8},
          {Key0},
          {KeyF},
          {KeyF},
          {KeyEscape}});
    QVERIFY2(waitFor([&] { return !windowId(u"色を選択"_s); }),
             "the colour dialog is still open: the press opened another one");
    QVERIFY(isActive(u"設定"_s));

    // The frame's dialog, and OK with a colour: the frame changes on the screen, and nothing
    // else, the date panel that was cancelled before included.
    press(clientArea(settings).topLeft() + FrameColourButton);
    QVERIFY2(
            waitFor([&] { return (dialog = windowId(u"色を選択"_s)) && activeWindow() == dialog; }),
            "no active colour dialog");
    run(u"xdotool"_s, {u"windowmove"_s, QString::number(dialog), u"450"_s, u"300"_s});
    keys({{KeyLeftAlt, KeyH},
          {KeyLeftCtrl, KeyA},
          {KeyLeftShift, Key3},
          {KeyF},
          {KeyF},
          {Key8},
          {Key0},
          {Key0},
          {Key0},
          {KeyEnter}});
    const QRgb orange = qRgb(0xff, 0x80, 0x00);
    QImage after;
    QVERIFY2(waitFor([&] { return (after = screenshot()).pixel(clock.topLeft()) == orange; }),
             "the frame did not turn orange");
    for (const QPoint at : {QPoint(88, 30), QPoint(44, 60), QPoint(88, 60), QPoint(44, 29)})
        QCOMPARE(after.pixel(clock.topLeft() + at), orange);
    QCOMPARE(after.copy(datePanel), before.copy(datePanel));
    const QString shot = QDir::temp().filePath(u"varnelo-mutter-colour.png"_s);
    after.save(shot);
    qInfo("screenshot: %s", qPrintable(shot));
}

void MutterTest::closingButtonClosesSettings()
{
    openSettings();
    press(clientArea(windowId(u"設定"_s)).topLeft() + ClosingButton);
    QVERIFY2(waitFor([&] { return !windowId(u"設定"_s); }), "the settings window is still open");
    QVERIFY(windowId(u"Varnelo"_s));
    QCOMPARE(m_program.state(), QProcess::Running);
}

void MutterTest::closingClockThenSettingsEndsProgram()
{
    openSettings();
    closeWithTitleBar(windowId(u"Varnelo"_s));
    QVERIFY2(waitFor([&] { return !windowId(u"Varnelo"_s); }), "the clock is still open");
    QCOMPARE(m_program.state(), QProcess::Running);
    const qulonglong settings = windowId(u"設定"_s);
    QVERIFY(settings);
    closeWithTitleBar(settings);
    QVERIFY2(m_program.waitForFinished(upTo(Deadline)), "the program still runs");
    QCOMPARE(m_program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_program.exitCode(), 0);
}

QTEST_GUILESS_MAIN(MutterTest)

#include "tst_mutter.moc"
