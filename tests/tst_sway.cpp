#include "endtoend.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// sway refuses to run as root; it and its runtime directory then belong to this user.
constexpr uid_t Unprivileged = 65534;
constexpr int Deadline = 10000;

// evdev key codes.
constexpr int KeyEscape = 1, Key0 = 11, Key3 = 4, Key8 = 9, KeyEnter = 28, KeyLeftCtrl = 29,
              KeyA = 30, KeyF = 33, KeyH = 35, KeyLeftShift = 42, KeyLeftAlt = 56, KeyF4 = 62;

// The settings window's buttons, centres in its client area.
const QPoint FrameColourButton(56, 24);
const QPoint DatePanelColourButton(56, 72);
const QPoint ClosingButton(56, 272);

// The parts of a window that the tests look at, from sway's tree.
struct Window
{
    bool found = false;
    bool focused = false;
    bool floating = false;
    QRect client; // the client area, in layout coordinates
};

} // namespace

// The real program as a native Wayland client of a headless sway, driven through the seat:
// a virtual pointer and keyboard stay attached for the whole test (virtualseat), the pointer
// moves and presses with swaymsg, and sway's tree tells titles, sizes and focus. sway places the
// windows as it does by default; it is told to grant a client's own activation requests, as
// GNOME and KDE do.
class SwayTest : public QObject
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
    void colourDialog();
    void closingButtonClosesSettings();
    void closingClockThenSettingsEndsProgram();

private:
    QByteArray swaymsg(const QStringList &args);
    Window window(const QString &title);
    void press(const QPoint &at, const QString &button);
    void seat(const QByteArray &command);
    // Types a colour into the open colour dialog's HTML field, then the closing key.
    void typeColour(const QList<int> &digits, int closingKey);
    QImage screenshot();
    // Opens the settings window with a press on the clock's frame and moves it off the clock.
    void openSettings();

    QTemporaryDir m_runtime{QDir::tempPath() + u"/varnelo-sway-XXXXXX"_s};
    QProcessEnvironment m_env;
    QProcess m_sway;
    QProcess m_seat;
    QProcess m_program;
};

void SwayTest::initTestCase()
{
    QVERIFY(m_runtime.isValid());
    const QString dir = m_runtime.path();
    QFile config(dir + u"/config"_s);
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("xwayland disable\n"
                 "focus_on_window_activation focus\n"
                 "default_border normal\n"
                 "bindsym Mod1+F4 kill\n");
    config.close();
    const bool root = geteuid() == 0;
    QCOMPARE(::chmod(qPrintable(dir), 0700), 0);
    if (root) {
        QCOMPARE(::chown(qPrintable(dir), Unprivileged, Unprivileged), 0);
        QCOMPARE(::chown(qPrintable(config.fileName()), Unprivileged, Unprivileged), 0);
    }

    m_env = QProcessEnvironment::systemEnvironment();
    m_env.remove(u"DISPLAY"_s);
    m_env.remove(u"WAYLAND_DISPLAY"_s);
    m_env.insert(u"XDG_RUNTIME_DIR"_s, dir);
    QProcessEnvironment swayEnv;
    swayEnv.insert(u"PATH"_s, u"/usr/bin:/bin"_s);
    swayEnv.insert(u"HOME"_s, dir);
    swayEnv.insert(u"XDG_RUNTIME_DIR"_s, dir);
    swayEnv.insert(u"WLR_BACKENDS"_s, u"headless"_s);
    swayEnv.insert(u"WLR_LIBINPUT_NO_DEVICES"_s, u"1"_s);
    swayEnv.insert(u"WLR_RENDERER"_s, u"pixman"_s);
    m_sway.setProcessEnvironment(swayEnv);
    m_sway.setWorkingDirectory(dir);
    m_sway.setStandardOutputFile(dir + u"/sway.log"_s);
    m_sway.setProcessChannelMode(QProcess::MergedChannels);
    const QStringList swayArgs{u"sway"_s, u"-c"_s, config.fileName()};
    if (root)
        m_sway.start(u"setpriv"_s,
                     QStringList{u"--reuid=65534"_s, u"--regid=65534"_s, u"--clear-groups"_s}
                             + swayArgs);
    else
        m_sway.start(swayArgs.first(), swayArgs.mid(1));
    QVERIFY(m_sway.waitForStarted());

    QString socket, ipc;
    QVERIFY2(waitFor([&] {
                 const QDir rt(dir);
                 const QStringList wayland = rt.entryList({u"wayland-*"_s}, QDir::System);
                 const QStringList sway = rt.entryList({u"sway-ipc.*"_s}, QDir::System);
                 for (const QString &name : wayland)
                     if (!name.endsWith(u".lock"))
                         socket = name;
                 ipc = sway.value(0);
                 return !socket.isEmpty() && !ipc.isEmpty();
             }),
             "sway did not start");
    m_env.insert(u"WAYLAND_DISPLAY"_s, socket);
    m_env.insert(u"SWAYSOCK"_s, dir + u'/' + ipc);

    m_seat.setProcessEnvironment(m_env);
    m_seat.start(QStringLiteral(VARNELO_VIRTUALSEAT), {});
    QVERIFY(m_seat.waitForStarted());
    QVERIFY(waitFor([&] { return m_seat.canReadLine() || m_seat.waitForReadyRead(50); }));
    QCOMPARE(m_seat.readLine().trimmed(), "ready");
}

void SwayTest::init()
{
    // sway draws the title bars, so the program stays a Wayland client.
    QVERIFY(startInWaylandSession(m_program, QStringLiteral(VARNELO_BINARY), m_env));
    QVERIFY2(waitFor([&] { return window(u"Varnelo"_s).focused; }), "no active clock window");
    // The position is the title bar's; the client area follows once sway has laid it out.
    swaymsg({u"[title=\"^Varnelo$\"] move position 40 40"_s});
    QVERIFY(waitFor([&] {
        const QRect client = window(u"Varnelo"_s).client;
        return client.left() < 100 && client.top() > 50;
    }));
}

void SwayTest::cleanup()
{
    m_program.kill();
    m_program.waitForFinished();
    // The next program starts on a tree without these windows.
    QVERIFY(waitFor([&] { return !window(u"Varnelo"_s).found && !window(u"設定"_s).found; }));
}

void SwayTest::cleanupTestCase()
{
    m_seat.closeWriteChannel();
    if (!m_seat.waitForFinished(Deadline))
        m_seat.kill();
    endProcess(m_sway, Deadline);
}

QByteArray SwayTest::swaymsg(const QStringList &args)
{
    QProcess process;
    process.setProcessEnvironment(m_env);
    process.start(u"swaymsg"_s, args);
    if (!process.waitForFinished(upTo(Deadline))) {
        process.kill();
        process.waitForFinished();
    }
    // A tool that fails must fail the test: read as an empty tree, it would pass every check
    // that a window has gone.
    const QByteArray out = process.readAllStandardOutput();
    QJsonParseError error;
    QJsonDocument::fromJson(out, &error);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0
        || error.error != QJsonParseError::NoError)
        QTest::qFail(
                qPrintable(u"swaymsg %1 failed (exit %2): %3%4"_s.arg(
                        args.join(u' '), QString::number(process.exitCode()),
                        QString::fromUtf8(out.left(200)).simplified(),
                        QString::fromUtf8(process.readAllStandardError().left(200)).simplified())),
                __FILE__, __LINE__);
    return out;
}

Window SwayTest::window(const QString &title)
{
    Window found;
    std::function<void(const QJsonObject &)> walk = [&](const QJsonObject &node) {
        if (node.value(u"name"_s).toString() == title && node.contains(u"pid"_s)) {
            found.found = true;
            found.focused = node.value(u"focused"_s).toBool();
            found.floating = node.value(u"type"_s).toString() == u"floating_con";
            const QJsonObject rect = node.value(u"rect"_s).toObject();
            const QJsonObject inner = node.value(u"window_rect"_s).toObject();
            found.client = QRect(rect.value(u"x"_s).toInt() + inner.value(u"x"_s).toInt(),
                                 rect.value(u"y"_s).toInt() + inner.value(u"y"_s).toInt(),
                                 inner.value(u"width"_s).toInt(), inner.value(u"height"_s).toInt());
        }
        for (const char *key : {"nodes", "floating_nodes"})
            for (const QJsonValue &child : node.value(QLatin1String(key)).toArray())
                walk(child.toObject());
    };
    walk(QJsonDocument::fromJson(swaymsg({u"-t"_s, u"get_tree"_s})).object());
    return found;
}

void SwayTest::press(const QPoint &at, const QString &button)
{
    swaymsg({u"seat"_s, u"seat0"_s, u"cursor"_s, u"set"_s, QString::number(at.x()),
             QString::number(at.y())});
    swaymsg({u"seat"_s, u"seat0"_s, u"cursor"_s, u"press"_s, button});
    swaymsg({u"seat"_s, u"seat0"_s, u"cursor"_s, u"release"_s, button});
}

void SwayTest::seat(const QByteArray &command)
{
    m_seat.write(command + '\n');
    QVERIFY(waitFor([&] { return m_seat.canReadLine() || m_seat.waitForReadyRead(50); }));
    QCOMPARE(m_seat.readLine().trimmed(), "ok");
}

void SwayTest::openSettings()
{
    press(window(u"Varnelo"_s).client.topLeft() + QPoint(2, 2), u"button1"_s);
    QVERIFY2(waitFor([&] { return window(u"設定"_s).focused; }), "no active settings window");
    swaymsg({u"[title=\"^設定$\"] move position 400 40"_s});
    QVERIFY(waitFor([&] {
        const QRect client = window(u"設定"_s).client;
        return client.left() >= 400 && client.top() > 50;
    }));
}

void SwayTest::clockWindow()
{
    // sway tiles a window that it may resize, and floats one of a single size at that size.
    const Window clock = window(u"Varnelo"_s);
    QVERIFY(clock.found);
    QVERIFY(clock.floating);
    QCOMPARE(clock.client.size(), QSize(89, 61));
}

void SwayTest::framePressOpensSettings_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QPoint>("at");
    QTest::newRow("left button, top-left corner") << u"button1"_s << QPoint(1, 1);
    QTest::newRow("right button, beside the time panel") << u"button3"_s << QPoint(3, 40);
    QTest::newRow("middle button, between the panels") << u"button2"_s << QPoint(44, 29);
    QTest::newRow("left button, right edge") << u"button1"_s << QPoint(88, 30);
    QTest::newRow("left button, bottom edge") << u"button1"_s << QPoint(44, 60);
}

void SwayTest::framePressOpensSettings()
{
    QFETCH(QString, button);
    QFETCH(QPoint, at);
    const Window clock = window(u"Varnelo"_s);
    press(clock.client.topLeft() + at, button);
    QVERIFY2(waitFor([&] { return window(u"設定"_s).focused; }), "no active settings window");
    QVERIFY(window(u"設定"_s).floating);
    QCOMPARE(window(u"設定"_s).client.size(), QSize(119, 300));
}

void SwayTest::pressOnClockLeavesSettingsInFront_data()
{
    QTest::addColumn<bool>("clockActive");
    QTest::newRow("settings window active") << false;
    QTest::newRow("clock active") << true;
}

void SwayTest::pressOnClockLeavesSettingsInFront()
{
    QFETCH(bool, clockActive);
    openSettings();
    if (clockActive) {
        swaymsg({u"[title=\"^Varnelo$\"] focus"_s});
        QVERIFY(waitFor([&] { return window(u"Varnelo"_s).focused; }));
    }
    // The second press: the one settings window comes to the front and takes the focus.
    press(window(u"Varnelo"_s).client.topLeft() + QPoint(2, 2), u"button1"_s);
    QVERIFY2(waitFor([&] { return window(u"設定"_s).focused; }),
             "the settings window is not active after the press on the clock");
    // A press on the time panel asks for nothing: the focus it gave the clock stays there.
    // Had anything still been due from the frame press, it would come before this answer.
    press(window(u"Varnelo"_s).client.topLeft() + QPoint(44, 44), u"button1"_s);
    QVERIFY(waitFor([&] { return window(u"Varnelo"_s).focused; }));
    seat("sync");
    QVERIFY(window(u"Varnelo"_s).focused);
}

void SwayTest::menuKeysOpenSettings_data()
{
    QTest::addColumn<QByteArray>("keys");
    // evdev codes: the context-menu key, and F10.
    QTest::newRow("Menu") << QByteArray("key 127");
    QTest::newRow("Shift+F10") << QByteArray("shiftkey 68");
}

void SwayTest::menuKeysOpenSettings()
{
    QFETCH(QByteArray, keys);
    seat(keys);
    QVERIFY2(waitFor([&] { return window(u"設定"_s).focused; }), "no active settings window");
}

void SwayTest::typeColour(const QList<int> &digits, int closingKey)
{
    QByteArray keys = "chord " + QByteArray::number(KeyLeftShift) + ' ' + QByteArray::number(Key3);
    seat("chord " + QByteArray::number(KeyLeftAlt) + ' ' + QByteArray::number(KeyH));
    seat("chord " + QByteArray::number(KeyLeftCtrl) + ' ' + QByteArray::number(KeyA));
    seat(keys);
    for (const int digit : digits)
        seat("key " + QByteArray::number(digit));
    seat("key " + QByteArray::number(closingKey));
}

QImage SwayTest::screenshot()
{
    // sway draws the pointer into the picture: it goes to a free corner first.
    swaymsg({u"seat"_s, u"seat0"_s, u"cursor"_s, u"set"_s, u"1270"_s, u"710"_s});
    QProcess grim;
    grim.setProcessEnvironment(m_env);
    grim.start(u"grim"_s, {u"-t"_s, u"png"_s, u"-"_s});
    grim.waitForFinished(upTo(Deadline));
    return QImage::fromData(grim.readAllStandardOutput(), "PNG")
            .convertToFormat(QImage::Format_RGB32);
}

void SwayTest::colourDialog()
{
    openSettings();
    const QRect clock = window(u"Varnelo"_s).client;
    const QRect settings = window(u"設定"_s).client;
    const QImage before = screenshot();
    const QRect datePanel = QRect(clock.topLeft() + QPoint(6, 8), QSize(77, 15));
    const QRgb orange = qRgb(0xff, 0x80, 0x00);
    QVERIFY(before.pixel(clock.topLeft()) != orange);

    // The date panel's dialog, opened with a press, then moved off the settings window.
    press(settings.topLeft() + DatePanelColourButton, u"button1"_s);
    QVERIFY2(waitFor([&] { return window(u"色を選択"_s).focused; }), "no active colour dialog");
    swaymsg({u"[title=\"^色を選択$\"] move position 600 200"_s});
    QVERIFY(waitFor([&] { return !window(u"色を選択"_s).client.intersects(settings); }));
    // Modal to the settings window: a press on its frame colour button opens nothing (sway
    // moves the focus there all the same; a press on the dialog's title bar takes it back).
    press(settings.topLeft() + FrameColourButton, u"button1"_s);
    QVERIFY(waitFor([&] { return window(u"設定"_s).focused; }));
    press(window(u"色を選択"_s).client.topLeft() + QPoint(40, -5), u"button1"_s);
    QVERIFY(waitFor([&] { return window(u"色を選択"_s).focused; }));
    // A colour typed, then Escape: Cancel.
    typeColour({Key0, Key0, Key8, Key0, KeyF, KeyF}, KeyEscape);
    QVERIFY2(waitFor([&] { return !window(u"色を選択"_s).found; }),
             "a colour dialog is still open: the press opened another one");

    // The frame's dialog, and OK with a colour: the frame changes on the screen, and nothing
    // else, the date panel that was cancelled before included.
    press(settings.topLeft() + FrameColourButton, u"button1"_s);
    QVERIFY2(waitFor([&] { return window(u"色を選択"_s).focused; }), "no active colour dialog");
    typeColour({KeyF, KeyF, Key8, Key0, Key0, Key0}, KeyEnter);
    QImage after;
    QVERIFY2(waitFor([&] { return (after = screenshot()).pixel(clock.topLeft()) == orange; }),
             "the frame did not turn orange");
    for (const QPoint at : {QPoint(88, 30), QPoint(44, 60), QPoint(88, 60), QPoint(44, 29)})
        QCOMPARE(after.pixel(clock.topLeft() + at), orange);
    QCOMPARE(after.copy(datePanel), before.copy(datePanel));
    const QString shot = QDir::temp().filePath(u"varnelo-sway-colour.png"_s);
    after.save(shot);
    qInfo("screenshot: %s", qPrintable(shot));
}

void SwayTest::closingButtonClosesSettings()
{
    openSettings();
    press(window(u"設定"_s).client.topLeft() + ClosingButton, u"button1"_s);
    QVERIFY2(waitFor([&] { return !window(u"設定"_s).found; }),
             "the settings window is still open");
    QVERIFY(window(u"Varnelo"_s).found);
    QCOMPARE(m_program.state(), QProcess::Running);
}

void SwayTest::closingClockThenSettingsEndsProgram()
{
    // Alt+F4 is sway's close here: its close request to the focused window.
    const QByteArray close
            = "chord " + QByteArray::number(KeyLeftAlt) + ' ' + QByteArray::number(KeyF4);
    openSettings();
    press(window(u"Varnelo"_s).client.topLeft() + QPoint(44, 44), u"button1"_s);
    QVERIFY(waitFor([&] { return window(u"Varnelo"_s).focused; }));
    seat(close);
    QVERIFY2(waitFor([&] { return !window(u"Varnelo"_s).found; }), "the clock is still open");
    QCOMPARE(m_program.state(), QProcess::Running);
    press(window(u"設定"_s).client.topLeft() + QPoint(4, 4), u"button1"_s);
    QVERIFY(waitFor([&] { return window(u"設定"_s).focused; }));
    seat(close);
    QVERIFY2(m_program.waitForFinished(upTo(Deadline)),
             window(u"設定"_s).found ? "the program still runs, the settings window open"
                                     : "the program still runs, with no window");
    QCOMPARE(m_program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_program.exitCode(), 0);
}

QTEST_GUILESS_MAIN(SwayTest)

#include "tst_sway.moc"
