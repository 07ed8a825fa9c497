/*
 * Drives a headless kwin for the end-to-end tests. start writes the session's files (the input
 * client's desktop entry and a menu), starts a private session bus on which this object answers as
 * a scriptable service, then a copy of kwin_wayland, and last the seat client. Every view of the
 * windows goes through query: it writes a JavaScript file, has kwin load and run it over D-Bus,
 * and waits for the script to call answer with a token-keyed JSON list, which it parses into Found
 * records. Pointer and keys go to the seat client as text commands, and pictures come over a pipe
 * from kwin's ScreenShot2 interface.
 */
#include "kwindesktop.h"

#include "endtoend.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusUnixFileDescriptor>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Milliseconds for each blocking D-Bus call, for each wait on a script's answer and for kwin to
// end.
constexpr int Deadline = 10000;

const QString Service = u"org.varnelo.KWinTest"_s;

// Reads a rectangle that the script serialised with x, y, width and height as doubles, rounding
// each, and a missing key gives 0: {x: 10.4, y: 20.6, width: 300, height: 200} becomes QRect(10,
// 21, 300, 200).
QRect rect(const QJsonObject &object)
{
    return QRect(qRound(object.value(u"x"_s).toDouble()), qRound(object.value(u"y"_s).toDouble()),
                 qRound(object.value(u"width"_s).toDouble()),
                 qRound(object.value(u"height"_s).toDouble()));
}

} // namespace

void KWinDesktop::start()
{
    const QString dir = m_testSession.path();
    QVERIFY2(m_testSession.isValid(), qPrintable(m_testSession.error()));
    // m_env starts from the session's environment and gains the bus address and WAYLAND_DISPLAY
    // below; launch hands copies of it to programs.
    m_env = m_testSession.environment();

    // The input client's grant: kwin matches the entry's Exec with the client's executable.
    const QString seat = QFileInfo(QStringLiteral(VARNELO_VIRTUALSEAT)).canonicalFilePath();
    QVERIFY(QDir(dir).mkpath(u".local/share/applications"_s));
    QFile entry(dir + u"/.local/share/applications/varnelo-virtualseat.desktop"_s);
    QVERIFY(entry.open(QIODevice::WriteOnly));
    // The Exec line holds the canonical path, so that it names the executable file itself rather
    // than a link to it.
    entry.write("[Desktop Entry]\nType=Application\nName=virtualseat\nNoDisplay=true\nExec="
                + seat.toUtf8() + "\nX-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n");
    entry.close();
    // KDE Frameworks 6 find the applications through the desktop's menu, which a Plasma
    // session names and a bare machine lacks: one that takes in every entry.
    QVERIFY(QDir(dir).mkpath(u".config/menus"_s));
    QFile menu(dir + u"/.config/menus/applications.menu"_s);
    QVERIFY(menu.open(QIODevice::WriteOnly));
    menu.write(
            "<!DOCTYPE Menu PUBLIC \"-//freedesktop//DTD Menu 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/menu-spec/1.0/menu.dtd\">\n"
            "<Menu><Name>Applications</Name><DefaultAppDirs/><Include><All/></Include></Menu>\n");
    menu.close();

    QVERIFY2(m_testSession.startBus(TestSession::Activation::Installed),
             qPrintable(m_testSession.error()));
    m_env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, m_testSession.busAddress());
    const QString address = m_env.value(u"DBUS_SESSION_BUS_ADDRESS"_s);
    // The same connection registers Service and exports answer, so the callDBus in each script
    // reaches this object on the bus kwin also uses.
    m_dbus = QDBusConnection::connectToBus(address, u"kwin"_s);
    QVERIFY(m_dbus.isConnected());
    QVERIFY(m_dbus.registerService(Service));
    QVERIFY(m_dbus.registerObject(u"/"_s, this, QDBusConnection::ExportScriptableSlots));

    // The installed executable carries a file capability that a container may refuse to
    // run; a plain copy does without it. kwin loads its own platform only under its own name.
    const QString kwin = dir + u"/kwin_wayland"_s;
    // QFile::copy does not overwrite, so this fails when the session directory already holds a
    // kwin_wayland.
    QVERIFY(QFile::copy(u"/usr/bin/kwin_wayland"_s, kwin));
    QProcessEnvironment kwinEnv = m_env;
    // Set only in kwin's copy of the environment, so programs launched later do not inherit it.
    kwinEnv.insert(u"KWIN_SCREENSHOT_NO_PERMISSION_CHECKS"_s, u"1"_s);
    m_kwin.setProcessEnvironment(kwinEnv);
    m_kwin.setWorkingDirectory(dir);
    m_kwin.setStandardOutputFile(dir + u"/kwin.log"_s);
    m_kwin.setProcessChannelMode(QProcess::MergedChannels);
    // The 1024×768 virtual output matches the area screenshot captures; the socket name is what
    // the wait below and WAYLAND_DISPLAY look for.
    m_kwin.start(kwin,
                 {u"--virtual"_s, u"--width"_s, u"1024"_s, u"--height"_s, u"768"_s, u"--socket"_s,
                  u"wayland-kwin"_s, u"--no-lockscreen"_s});
    QVERIFY(m_kwin.waitForStarted());
    // Ready only once the socket exists, org.kde.KWin is on the bus and a script round trip
    // succeeds; query rather than script, so tries before kwin's scripting is up give nothing
    // instead of failing the test.
    QVERIFY2(waitFor([&] {
                 return QFile::exists(dir + u"/wayland-kwin"_s)
                         && m_dbus.interface()->isServiceRegistered(u"org.kde.KWin"_s).value()
                         && query().has_value();
             }),
             "kwin did not start");
    // Set only after the wait, so that the seat client and launched programs connect to this kwin.
    m_env.insert(u"WAYLAND_DISPLAY"_s, u"wayland-kwin"_s);

    m_seat.start(m_env);
}

void KWinDesktop::stop()
{
    // The seat goes first, while kwin still runs, then kwin, then the session with its bus.
    m_seat.stop();
    endProcess(m_kwin, Deadline);
    m_testSession.stop();
}

void KWinDesktop::launch(QProcess &program, const QString &binary)
{
    // kwin draws the title bars, so the program stays a Wayland client. kwin's session bus is
    // there to drive kwin, not for the program.
    QProcessEnvironment env = m_env;
    setSessionBus(env);
    QVERIFY(startInWaylandSession(program, binary, env));
}

// Each call takes a fresh token from m_scripts; it both names the script in kwin and keys the
// answer in m_answers, so an answer left from an earlier script cannot pass for this one. action
// runs before the list is built, so the list shows its effect.
std::optional<QList<KWinDesktop::Found>> KWinDesktop::query(const QString &action)
{
    // kwin 5 names windows clients; kwin 6 has clientGeometry beside bufferGeometry.
    const QString token = QString::number(++m_scripts);
    const QString text = uR"(
(function () {
    var windows = workspace.windowList ? workspace.windowList() : workspace.clientList();
    function named(caption) {
        for (var i = 0; i < windows.length; ++i)
            if (windows[i].caption === caption)
                return windows[i];
        return null;
    }
    function activate(window) {
        if (workspace.windowList)
            workspace.activeWindow = window;
        else
            workspace.activeClient = window;
    }
    %1
    var active = workspace.activeWindow || workspace.activeClient;
    var out = [];
    for (var i = 0; i < windows.length; ++i) {
        var w = windows[i];
        if (!w.normalWindow && !w.dialog)
            continue;
        out.push({caption: w.caption, active: w === active, closeable: w.closeable,
                  minimizable: w.minimizable, maximizable: w.maximizable, resizeable: w.resizeable,
                  minimized: w.minimized, stacking: w.stackingOrder, frame: w.frameGeometry,
                  client: w.clientGeometry || w.bufferGeometry});
    }
    callDBus("%2", "/", "%2", "answer", "%3", JSON.stringify(out));
})();
)"_s.arg(action, Service, token);
    // Every query overwrites the same file; kwin reads it when loadScript is called.
    const QString path = m_testSession.filePath(u"query.js"_s);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return std::nullopt;
    file.write(text.toUtf8());
    file.close();

    const auto call = [&](const QString &method, const QVariantList &args) {
        QDBusMessage message = QDBusMessage::createMethodCall(u"org.kde.KWin"_s, u"/Scripting"_s,
                                                              u"org.kde.kwin.Scripting"_s, method);
        message.setArguments(args);
        return m_dbus.call(message, QDBus::Block, Deadline);
    };
    const QString name = u"varnelo-"_s + token;
    if (call(u"loadScript"_s, {path, name}).type() != QDBusMessage::ReplyMessage)
        return std::nullopt;
    // The reply to start is not checked: a script that did not run shows as a missing answer
    // below.
    call(u"start"_s, {});
    // Short polls: QTest::qWait spins the event loop that delivers the call to answer.
    waitFor([&] { return m_answers.contains(token); }, Deadline, 5);
    // Unloaded even without an answer, so scripts do not pile up in kwin.
    call(u"unloadScript"_s, {name});
    if (!m_answers.contains(token))
        return std::nullopt;

    QList<Found> windows;
    // An answer that is not a JSON array parses to an empty list.
    const QJsonArray list = QJsonDocument::fromJson(m_answers.take(token).toUtf8()).array();
    for (const QJsonValue &value : list) {
        const QJsonObject object = value.toObject();
        Found found;
        found.caption = object.value(u"caption"_s).toString();
        found.window.found = true;
        found.window.active = object.value(u"active"_s).toBool();
        found.window.minimised = object.value(u"minimized"_s).toBool();
        // -1 when the script gave no stacking order.
        found.window.stacking = object.value(u"stacking"_s).toInt(-1);
        found.window.frame = rect(object.value(u"frame"_s).toObject());
        found.window.client = rect(object.value(u"client"_s).toObject());
        found.actions
                = {object.value(u"closeable"_s).toBool(), object.value(u"minimizable"_s).toBool(),
                   object.value(u"maximizable"_s).toBool(), object.value(u"resizeable"_s).toBool()};
        windows << found;
    }
    return windows;
}

QList<KWinDesktop::Found> KWinDesktop::script(const QString &action)
{
    const std::optional<QList<Found>> windows = query(action);
    if (!windows)
        QTest::qFail("kwin did not run the test's script", __FILE__, __LINE__);
    return windows.value_or(QList<Found>());
}

QList<Desktop::Window> KWinDesktop::windows(const QString &title)
{
    // kwin numbers a second window of the same caption: "設定 <2>".
    QList<Window> found;
    // With title "設定", both "設定" and "設定 <2>" match, but "設定画面" does not.
    for (const Found &window : script())
        if (window.caption == title || window.caption.startsWith(title + u" <"_s))
            found << window.window;
    return found;
}

Desktop::Actions KWinDesktop::actions(const QString &title)
{
    // Only an exact caption counts; with no match the default Actions come back.
    for (const Found &window : script())
        if (window.caption == title)
            return window.actions;
    return {};
}

void KWinDesktop::moveTo(const QPoint &at)
{
    m_seat.command("move " + QByteArray::number(at.x()) + ' ' + QByteArray::number(at.y()));
}

void KWinDesktop::press(const QPoint &at, uint button, bool)
{
    // A motion within the target first: kwin's title-bar buttons take a press only once the
    // pointer has moved over them.
    moveTo(at - QPoint(1, 0));
    // For at = (100, 50) the pointer goes to (99, 50), then (100, 50). The refusable flag is
    // unused here.
    moveTo(at);
    m_seat.command("press " + QByteArray::number(button));
}

void KWinDesktop::keys(const QList<Chord> &chords)
{
    m_seat.keys(chords);
}

void KWinDesktop::place(const QString &title, const QPoint &at)
{
    const Window before = window(title);
    // Subtracting the client's offset inside the frame turns the wanted client position into a
    // frame position: frame at (100, 100), client at (101, 130) and at = (200, 200) give a frame
    // at (199, 170).
    const QPoint frame = at - (before.client.topLeft() - before.frame.topLeft());
    script(u"var w = named(\"%1\"); w.frameGeometry = {x: %2, y: %3, width: w.frameGeometry.width, "
           "height: w.frameGeometry.height};"_s.arg(title)
                   .arg(frame.x())
                   .arg(frame.y()));
    // Done only once kwin reports the client area at the wanted point.
    QVERIFY(waitFor([&] { return window(title).client.topLeft() == at; }));
}

void KWinDesktop::activate(const QString &title)
{
    script(u"activate(named(\"%1\"));"_s.arg(title));
}

void KWinDesktop::close(const QString &title)
{
    script(u"named(\"%1\").closeWindow();"_s.arg(title));
}

void KWinDesktop::request(const QString &title, Request request)
{
    const Window before = window(title);
    // The frame's height above the client area, as 130 − 100 = 30 in the example above.
    const int titleBar = before.client.top() - before.frame.top();
    switch (request) {
    case Request::MaximiseKey:
        keys({{Evdev::KeyLeftMeta, Evdev::KeyPageUp}});
        break;
    case Request::MaximiseDoubleClick:
        // Two moves a pixel apart inside the title bar near its left end, so the double click
        // lands where the pointer has moved, as press arranges.
        moveTo(QPoint(before.frame.left() + 7, before.frame.top() + 3));
        moveTo(QPoint(before.frame.left() + 8, before.frame.top() + 3));
        m_seat.command("double " + QByteArray::number(Evdev::ButtonLeft));
        break;
    case Request::MaximiseButton:
        // Breeze's buttons at the right end: close, then maximise where there is one.
        press(QPoint(before.frame.right() - titleBar * 3 / 2, before.frame.top() + titleBar / 2),
              Evdev::ButtonLeft, false);
        break;
    case Request::MaximiseAction:
        script(u"workspace.slotWindowMaximize();"_s);
        break;
    case Request::MinimiseKey:
        keys({{Evdev::KeyLeftMeta, Evdev::KeyPageDown}});
        break;
    case Request::MinimiseAction:
        script(u"workspace.slotWindowMinimize();"_s);
        break;
    }
    // Until the program has answered whatever kwin asked of it: it gives the clock the focus
    // after a press on its time panel and brings 設定 to the front on the Menu key. A window
    // kwin has minimised shows as it is.
    m_seat.command("sync");
    // When any listed window is minimised, the focus steps below are skipped.
    for (const Found &window : script())
        if (window.window.minimised)
            return;
    // A press inside Varnelo's client area, then the Menu key, which should leave 設定 active for
    // the next check.
    press(this->window(u"Varnelo"_s).client.topLeft() + QPoint(44, 44), Evdev::ButtonLeft, false);
    QVERIFY(waitFor([&] { return this->window(u"Varnelo"_s).active; }));
    keys({{Evdev::KeyMenu}});
    QVERIFY2(waitFor([&] { return this->window(u"設定"_s).active; }), "no active settings window");
}

void KWinDesktop::sync()
{
    m_seat.command("sync");
    // The script's round trip follows the seat's, so whatever is queried next comes after the
    // input.
    script();
}

QImage KWinDesktop::screenshot()
{
    int pipe[2];
    // O_CLOEXEC keeps both ends out of programs the test starts.
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return {};
    QDBusMessage reply;
    {
        // The message holds a copy of the write end: gone with it, kwin's is the only one left,
        // and the read below ends when kwin has written the picture.
        QDBusMessage message
                = QDBusMessage::createMethodCall(u"org.kde.KWin"_s, u"/org/kde/KWin/ScreenShot2"_s,
                                                 u"org.kde.KWin.ScreenShot2"_s, u"CaptureArea"_s);
        // The whole virtual output at native resolution; kwin writes the pixels into the write end
        // it receives.
        message.setArguments({0, 0, 1024u, 768u, QVariantMap{{u"native-resolution"_s, true}},
                              QVariant::fromValue(QDBusUnixFileDescriptor(pipe[1]))});
        ::close(pipe[1]);
        reply = m_dbus.call(message, QDBus::Block, Deadline);
    }
    // A failed call only warns: the read end is closed, and the empty result map makes the image
    // null below.
    if (reply.type() != QDBusMessage::ReplyMessage)
        qWarning("screenshot: %s", qPrintable(reply.errorMessage()));
    QByteArray data;
    QFile picture;
    if (reply.type() == QDBusMessage::ReplyMessage
        && picture.open(pipe[0], QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        data = picture.readAll();
    else
        ::close(pipe[0]);
    // The first reply argument describes the pixels; format is taken as QImage's own numbering.
    const auto results = qdbus_cast<QVariantMap>(reply.arguments().value(0));
    const int width = results.value(u"width"_s).toInt();
    const int height = results.value(u"height"_s).toInt();
    const int stride = results.value(u"stride"_s).toInt();
    const auto format = QImage::Format(results.value(u"format"_s).toInt());
    // A missing width or too little data gives a null image: a stride of 4096 at height 768 needs
    // 3,145,728 bytes.
    if (width <= 0 || data.size() < qsizetype(stride) * height)
        return {};
    return QImage(reinterpret_cast<const uchar *>(data.constData()), width, height, stride, format)
            .convertToFormat(QImage::Format_RGB32);
}
