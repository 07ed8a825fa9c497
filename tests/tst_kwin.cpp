#include "endtoend.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusUnixFileDescriptor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int Deadline = 10000;

// evdev codes.
constexpr int ButtonLeft = 272, ButtonRight = 273, ButtonMiddle = 274;
constexpr int KeyLeftShift = 42, KeyF10 = 68, KeyPageUp = 104, KeyLeftMeta = 125, KeyMenu = 127;

const QString Service = u"org.varnelo.KWinTest"_s;

// The parts of a window that the tests look at, as kwin has them.
struct Window
{
    bool found = false;
    bool active = false;
    bool maximizable = false;
    int stacking = -1; // higher is nearer the front
    QRect frame; // with the title bar
    QRect client; // the program's own surface
};

QRect rect(const QJsonObject &object)
{
    return QRect(qRound(object.value(u"x"_s).toDouble()), qRound(object.value(u"y"_s).toDouble()),
                 qRound(object.value(u"width"_s).toDouble()),
                 qRound(object.value(u"height"_s).toDouble()));
}

} // namespace

// Takes what the scripts that the test loads into kwin report over the session bus.
class ScriptAnswers : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.varnelo.KWinTest")

public:
    QHash<QString, QString> answers;

public slots:
    Q_SCRIPTABLE void answer(const QString &token, const QString &json) { answers[token] = json; }
};

// The real program as a native Wayland client of a headless kwin, KDE Plasma's compositor,
// which draws the title bars (Breeze). Pointer and keys go in through kwin's seat from its
// fake-input protocol, which kwin grants to the input client through a desktop entry; scripts
// loaded into kwin over the session bus tell windows, geometry, focus and stacking, and run
// kwin's own actions; its screenshot interface takes pictures.
class KWinTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void clockWindow();
    void framePressOpensSettings_data();
    void framePressOpensSettings();
    void pressOnClockLeavesSettingsInFront_data();
    void pressOnClockLeavesSettingsInFront();
    void menuKeysOpenSettings_data();
    void menuKeysOpenSettings();
    void maximisingLeavesTheWindowAtItsSize_data();
    void maximisingLeavesTheWindowAtItsSize();

private:
    // Runs the script in kwin and gives the windows it sees afterwards, by caption; nothing when
    // kwin did not answer.
    std::optional<QHash<QString, Window>> query(const QString &action = {});
    // The same where kwin must answer: silence fails the test, so that no check takes it for a
    // workspace without windows.
    QHash<QString, Window> script(const QString &action = {})
    {
        const std::optional<QHash<QString, Window>> windows = query(action);
        if (!windows)
            QTest::qFail("kwin did not run the test's script", __FILE__, __LINE__);
        return windows.value_or(QHash<QString, Window>());
    }
    Window window(const QString &caption) { return script().value(caption); }
    // Settings windows open (kwin numbers a second one of the same caption "設定 <2>").
    int settingsWindows();
    void input(const QByteArray &command);
    void moveTo(const QPoint &at);
    void press(const QPoint &at, int button = ButtonLeft);
    void activate(const QString &caption);
    // Puts the window's client area there.
    void place(const QString &caption, const QPoint &at);
    // Returns once the program has handled everything kwin sent it before: the clock takes the
    // focus with a press on its time panel and the Menu key brings 設定 to the front.
    void settle();
    QImage screenshot();

    QTemporaryDir m_runtime{QDir::tempPath() + u"/varnelo-kwin-XXXXXX"_s};
    QProcessEnvironment m_env;
    QProcess m_bus;
    QProcess m_kwin;
    QProcess m_input;
    QProcess m_program;
    QDBusConnection m_dbus{u"none"_s};
    ScriptAnswers m_answers;
    int m_scripts = 0;
};

void KWinTest::initTestCase()
{
    QVERIFY(m_runtime.isValid());
    const QString dir = m_runtime.path();
    QVERIFY(QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    m_env = QProcessEnvironment::systemEnvironment();
    for (const QString &name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"XAUTHORITY"_s,
                                u"QT_QPA_PLATFORM"_s, u"DBUS_SESSION_BUS_ADDRESS"_s,
                                u"XDG_DATA_HOME"_s, u"XDG_CONFIG_HOME"_s, u"XDG_CACHE_HOME"_s})
        m_env.remove(name);
    m_env.insert(u"XDG_RUNTIME_DIR"_s, dir);
    m_env.insert(u"HOME"_s, dir);

    // The input client's grant: kwin matches the entry's Exec with the client's executable.
    const QString fakeInput = QFileInfo(QStringLiteral(VARNELO_FAKEINPUT)).canonicalFilePath();
    QVERIFY(QDir(dir).mkpath(u".local/share/applications"_s));
    QFile entry(dir + u"/.local/share/applications/varnelo-fakeinput.desktop"_s);
    QVERIFY(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=fakeinput\nNoDisplay=true\nExec="
                + fakeInput.toUtf8() + "\nX-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n");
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

    m_bus.setProcessEnvironment(m_env);
    m_bus.start(u"dbus-daemon"_s,
                {u"--session"_s, u"--nofork"_s, u"--print-address"_s,
                 u"--address=unix:path="_s + dir + u"/bus"_s});
    QVERIFY(m_bus.waitForStarted());
    QVERIFY(waitFor([&] { return m_bus.canReadLine() || m_bus.waitForReadyRead(50); }));
    const QString address = QString::fromUtf8(m_bus.readLine().trimmed());
    m_env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, address);
    m_dbus = QDBusConnection::connectToBus(address, u"kwin"_s);
    QVERIFY(m_dbus.isConnected());
    QVERIFY(m_dbus.registerService(Service));
    QVERIFY(m_dbus.registerObject(u"/"_s, &m_answers, QDBusConnection::ExportScriptableSlots));

    // The installed executable carries a file capability that a container may refuse to
    // run; a plain copy does without it. kwin loads its own platform only under its own name.
    const QString kwin = dir + u"/kwin_wayland"_s;
    QVERIFY(QFile::copy(u"/usr/bin/kwin_wayland"_s, kwin));
    QProcessEnvironment kwinEnv = m_env;
    kwinEnv.insert(u"KWIN_SCREENSHOT_NO_PERMISSION_CHECKS"_s, u"1"_s);
    m_kwin.setProcessEnvironment(kwinEnv);
    m_kwin.setWorkingDirectory(dir);
    m_kwin.setStandardOutputFile(dir + u"/kwin.log"_s);
    m_kwin.setProcessChannelMode(QProcess::MergedChannels);
    m_kwin.start(kwin,
                 {u"--virtual"_s, u"--width"_s, u"1024"_s, u"--height"_s, u"768"_s, u"--socket"_s,
                  u"wayland-kwin"_s, u"--no-lockscreen"_s});
    QVERIFY(m_kwin.waitForStarted());
    QVERIFY2(waitFor([&] {
                 return QFile::exists(dir + u"/wayland-kwin"_s)
                         && m_dbus.interface()->isServiceRegistered(u"org.kde.KWin"_s).value()
                         && query().has_value();
             }),
             "kwin did not start");
    m_env.insert(u"WAYLAND_DISPLAY"_s, u"wayland-kwin"_s);

    m_input.setProcessEnvironment(m_env);
    m_input.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_input.start(fakeInput, {});
    QVERIFY(m_input.waitForStarted());
    QVERIFY(waitFor([&] { return m_input.canReadLine() || m_input.waitForReadyRead(50); }));
    QCOMPARE(m_input.readLine().trimmed(), "ready");
}

void KWinTest::init()
{
    // kwin draws the title bars, so the program stays a Wayland client. The session bus is the
    // test's and kwin's alone.
    QProcessEnvironment env = m_env;
    env.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
    QVERIFY(startInWaylandSession(m_program, QStringLiteral(VARNELO_BINARY), env));
    QVERIFY2(waitFor([&] { return window(u"Varnelo"_s).active; }), "no active clock window");
    place(u"Varnelo"_s, QPoint(40, 80));
}

void KWinTest::cleanup()
{
    m_program.kill();
    m_program.waitForFinished();
    // The next program starts on a workspace without these windows.
    QVERIFY(waitFor([&] { return script().isEmpty(); }));
}

void KWinTest::cleanupTestCase()
{
    m_input.closeWriteChannel();
    if (!m_input.waitForFinished(Deadline))
        m_input.kill();
    for (QProcess *process : {&m_kwin, &m_bus})
        endProcess(*process, Deadline);
}

std::optional<QHash<QString, Window>> KWinTest::query(const QString &action)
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
        out.push({caption: w.caption, active: w === active, maximizable: w.maximizable,
                  stacking: w.stackingOrder, frame: w.frameGeometry,
                  client: w.clientGeometry || w.bufferGeometry});
    }
    callDBus("%2", "/", "%2", "answer", "%3", JSON.stringify(out));
})();
)"_s.arg(action, Service, token);
    const QString path = m_runtime.filePath(u"query.js"_s);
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
    call(u"start"_s, {});
    waitFor([&] { return m_answers.answers.contains(token); }, Deadline, 5);
    call(u"unloadScript"_s, {name});
    if (!m_answers.answers.contains(token))
        return std::nullopt;

    QHash<QString, Window> windows;
    const QJsonArray list = QJsonDocument::fromJson(m_answers.answers.take(token).toUtf8()).array();
    for (const QJsonValue &value : list) {
        const QJsonObject object = value.toObject();
        Window found;
        found.found = true;
        found.active = object.value(u"active"_s).toBool();
        found.maximizable = object.value(u"maximizable"_s).toBool();
        found.stacking = object.value(u"stacking"_s).toInt(-1);
        found.frame = rect(object.value(u"frame"_s).toObject());
        found.client = rect(object.value(u"client"_s).toObject());
        windows.insert(object.value(u"caption"_s).toString(), found);
    }
    return windows;
}

int KWinTest::settingsWindows()
{
    int count = 0;
    for (const QString &caption : script().keys())
        count += caption.startsWith(u"設定"_s);
    return count;
}

void KWinTest::input(const QByteArray &command)
{
    m_input.write(command + '\n');
    QVERIFY(waitFor([&] { return m_input.canReadLine() || m_input.waitForReadyRead(50); }));
    QCOMPARE(m_input.readLine().trimmed(), "ok");
}

void KWinTest::moveTo(const QPoint &at)
{
    input("move " + QByteArray::number(at.x()) + ' ' + QByteArray::number(at.y()));
}

void KWinTest::press(const QPoint &at, int button)
{
    // A motion within the target first: kwin's title-bar buttons take a press only once the
    // pointer has moved over them.
    moveTo(at - QPoint(1, 0));
    moveTo(at);
    input("press " + QByteArray::number(button));
}

void KWinTest::activate(const QString &caption)
{
    script(u"activate(named(\"%1\"));"_s.arg(caption));
    QVERIFY(waitFor([&] { return window(caption).active; }));
}

void KWinTest::place(const QString &caption, const QPoint &at)
{
    const Window before = window(caption);
    const QPoint frame = at - (before.client.topLeft() - before.frame.topLeft());
    script(u"var w = named(\"%1\"); w.frameGeometry = {x: %2, y: %3, width: w.frameGeometry.width, "
           "height: w.frameGeometry.height};"_s.arg(caption)
                   .arg(frame.x())
                   .arg(frame.y()));
    QVERIFY(waitFor([&] { return window(caption).client.topLeft() == at; }));
}

void KWinTest::settle()
{
    // Both reach the program after whatever kwin sent it for the input and actions before.
    input("sync");
    script(u"for (var i = 0; i < windows.length; ++i) windows[i].minimized = false;"_s);
    press(window(u"Varnelo"_s).client.topLeft() + QPoint(44, 44));
    QVERIFY(waitFor([&] { return window(u"Varnelo"_s).active; }));
    input("chord " + QByteArray::number(KeyMenu));
    QVERIFY2(waitFor([&] { return window(u"設定"_s).active; }), "no active settings window");
}

QImage KWinTest::screenshot()
{
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return {};
    QDBusMessage reply;
    {
        // The message holds a copy of the write end: gone with it, kwin's is the only one left,
        // and the read below ends when kwin has written the picture.
        QDBusMessage message
                = QDBusMessage::createMethodCall(u"org.kde.KWin"_s, u"/org/kde/KWin/ScreenShot2"_s,
                                                 u"org.kde.KWin.ScreenShot2"_s, u"CaptureArea"_s);
        message.setArguments({0, 0, 1024u, 768u, QVariantMap{{u"native-resolution"_s, true}},
                              QVariant::fromValue(QDBusUnixFileDescriptor(pipe[1]))});
        ::close(pipe[1]);
        reply = m_dbus.call(message, QDBus::Block, Deadline);
    }
    if (reply.type() != QDBusMessage::ReplyMessage)
        qWarning("screenshot: %s", qPrintable(reply.errorMessage()));
    QByteArray data;
    QFile picture;
    if (reply.type() == QDBusMessage::ReplyMessage
        && picture.open(pipe[0], QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        data = picture.readAll();
    else
        ::close(pipe[0]);
    const auto results = qdbus_cast<QVariantMap>(reply.arguments().value(0));
    const int width = results.value(u"width"_s).toInt();
    const int height = results.value(u"height"_s).toInt();
    const int stride = results.value(u"stride"_s).toInt();
    const auto format = QImage::Format(results.value(u"format"_s).toInt());
    if (width <= 0 || data.size() < qsizetype(stride) * height)
        return {};
    return QImage(reinterpret_cast<const uchar *>(data.constData()), width, height, stride, format)
            .convertToFormat(QImage::Format_RGB32);
}

void KWinTest::clockWindow()
{
    const Window clock = window(u"Varnelo"_s);
    QCOMPARE(clock.client.size(), QSize(89, 61));
    // What kwin draws the maximise button and offers its maximise actions by.
    QVERIFY(!clock.maximizable);
    // A picture for people, where kwin can take one (its screenshot effect needs OpenGL).
    const QImage picture = screenshot();
    const QString shot = QDir::temp().filePath(u"varnelo-kwin.png"_s);
    if (!picture.isNull() && picture.copy(0, 0, 400, 200).save(shot))
        qInfo("screenshot: %s", qPrintable(shot));
}

void KWinTest::framePressOpensSettings_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QPoint>("at");
    QTest::newRow("left button, top-left corner") << ButtonLeft << QPoint(1, 1);
    QTest::newRow("right button, beside the time panel") << ButtonRight << QPoint(3, 40);
    QTest::newRow("middle button, bottom edge") << ButtonMiddle << QPoint(44, 60);
    QTest::newRow("left button, right edge") << ButtonLeft << QPoint(88, 30);
}

void KWinTest::framePressOpensSettings()
{
    QFETCH(int, button);
    QFETCH(QPoint, at);
    press(window(u"Varnelo"_s).client.topLeft() + at, button);
    QVERIFY2(waitFor([&] { return window(u"設定"_s).active; }), "no active settings window");
    QCOMPARE(window(u"設定"_s).client.size(), QSize(119, 300));
    QCOMPARE(settingsWindows(), 1);
}

void KWinTest::pressOnClockLeavesSettingsInFront_data()
{
    QTest::addColumn<bool>("clockActive");
    QTest::newRow("settings window active") << false;
    QTest::newRow("clock active") << true;
}

void KWinTest::pressOnClockLeavesSettingsInFront()
{
    QFETCH(bool, clockActive);
    press(window(u"Varnelo"_s).client.topLeft() + QPoint(2, 2));
    QVERIFY2(waitFor([&] { return window(u"設定"_s).active; }), "no active settings window");
    place(u"設定"_s, QPoint(400, 80));
    if (clockActive)
        activate(u"Varnelo"_s);
    // kwin activates the clock on the press; the program asks for 設定 again.
    press(window(u"Varnelo"_s).client.topLeft() + QPoint(2, 2));
    QVERIFY2(waitFor([&] {
                 const QHash<QString, Window> windows = script();
                 const Window settings = windows.value(u"設定"_s);
                 return settings.active && settings.stacking > windows[u"Varnelo"_s].stacking;
             }),
             "the settings window is not active and in front after the press on the clock");
    QCOMPARE(settingsWindows(), 1);
}

void KWinTest::menuKeysOpenSettings_data()
{
    QTest::addColumn<QByteArray>("keys");
    QTest::newRow("Menu") << QByteArray::number(KeyMenu);
    QTest::newRow("Shift+F10") << QByteArray::number(KeyLeftShift) + ' '
                    + QByteArray::number(KeyF10);
}

void KWinTest::menuKeysOpenSettings()
{
    QFETCH(QByteArray, keys);
    input("chord " + keys);
    QVERIFY2(waitFor([&] { return window(u"設定"_s).active; }), "no active settings window");
}

void KWinTest::maximisingLeavesTheWindowAtItsSize_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("probe");
    for (const QString &caption : {u"Varnelo"_s, u"設定"_s}) {
        for (const QString &probe : {u"Meta+PgUp"_s, u"title-bar double click"_s,
                                     u"maximise button"_s, u"Maximize action"_s})
            QTest::addRow("%s, %s", qPrintable(caption == u"設定" ? u"settings"_s : caption),
                          qPrintable(probe))
                    << caption << probe;
    }
}

void KWinTest::maximisingLeavesTheWindowAtItsSize()
{
    QFETCH(QString, caption);
    QFETCH(QString, probe);
    if (caption != u"Varnelo") {
        input("chord " + QByteArray::number(KeyMenu));
        QVERIFY2(waitFor([&] { return window(u"設定"_s).active; }), "no active settings window");
        place(u"設定"_s, QPoint(400, 80));
    }
    const Window before = window(caption);
    QVERIFY(before.active);
    const int titleBar = before.client.top() - before.frame.top();
    if (probe == u"Meta+PgUp") {
        input("chord " + QByteArray::number(KeyLeftMeta) + ' ' + QByteArray::number(KeyPageUp));
    } else if (probe == u"title-bar double click") {
        moveTo(QPoint(before.frame.left() + 7, before.frame.top() + 3));
        moveTo(QPoint(before.frame.left() + 8, before.frame.top() + 3));
        input("double " + QByteArray::number(ButtonLeft));
    } else if (probe == u"maximise button") {
        // Breeze's buttons at the right end: close, then maximise where there is one.
        press(QPoint(before.frame.right() - titleBar * 3 / 2, before.frame.top() + titleBar / 2));
    } else {
        script(u"workspace.slotWindowMaximize();"_s);
    }
    settle();
    const Window after = window(caption);
    QCOMPARE(after.client.size(), before.client.size());
    QCOMPARE(after.client.topLeft(), before.client.topLeft());
    QVERIFY(!after.maximizable);
}

QTEST_GUILESS_MAIN(KWinTest)

#include "tst_kwin.moc"
