#include "swaydesktop.h"

#include "endtoend.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <functional>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// sway refuses to run as root; it and its runtime directory then belong to this user.
constexpr uid_t Unprivileged = 65534;
constexpr int Deadline = 10000;

QString quoted(const QString &title)
{
    return u"[title=\"^%1$\" pid=%2]"_s.arg(title);
}

} // namespace

void SwayDesktop::start()
{
    const QString dir = m_testSession.path();
    QVERIFY2(m_testSession.isValid(), qPrintable(m_testSession.error()));
    m_env = m_testSession.environment();
    QFile config(dir + u"/config"_s);
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("xwayland disable\n"
                 "focus_on_window_activation focus\n"
                 "default_border normal\n");
    config.close();
    const bool root = geteuid() == 0;
    if (root) {
        QCOMPARE(::chown(qPrintable(dir), Unprivileged, Unprivileged), 0);
        QCOMPARE(::chown(qPrintable(config.fileName()), Unprivileged, Unprivileged), 0);
    }

    QProcessEnvironment swayEnv = m_env;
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

    m_seat.start(m_env);
}

void SwayDesktop::stop()
{
    m_seat.stop();
    endProcess(m_sway, Deadline);
}

void SwayDesktop::launch(QProcess &program, const QString &binary)
{
    // sway draws the title bars, so the program stays a Wayland client.
    m_program = &program;
    QProcessEnvironment env = m_env;
    setSessionBus(env);
    QVERIFY(startInWaylandSession(program, binary, env));
}

QByteArray SwayDesktop::swaymsg(const QStringList &args)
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

QList<Desktop::Window> SwayDesktop::windows(const QString &title)
{
    QList<Window> found;
    if (!m_program)
        return found;
    const qint64 pid = m_program->processId();
    std::function<void(const QJsonObject &)> walk = [&](const QJsonObject &node) {
        if (node.value(u"name"_s).toString() == title && node.contains(u"pid"_s)
            && node.value(u"pid"_s).toInteger() == pid) {
            Window window;
            window.found = true;
            window.active = node.value(u"focused"_s).toBool();
            // window_rect, within the frame (rect), follows a move only once the client has
            // committed since: until then input still goes to the old place.
            const QJsonObject rect = node.value(u"rect"_s).toObject();
            const QJsonObject inner = node.value(u"window_rect"_s).toObject();
            window.frame = QRect(rect.value(u"x"_s).toInt(), rect.value(u"y"_s).toInt(),
                                 rect.value(u"width"_s).toInt(), rect.value(u"height"_s).toInt());
            window.client = QRect(
                    window.frame.topLeft()
                            + QPoint(inner.value(u"x"_s).toInt(), inner.value(u"y"_s).toInt()),
                    QSize(inner.value(u"width"_s).toInt(), inner.value(u"height"_s).toInt()));
            // A tiled window is sway's way of resizing it: one of a single size floats.
            window.maximised = node.value(u"type"_s).toString() != u"floating_con"
                    || node.value(u"fullscreen_mode"_s).toInt() != 0;
            found.append(window);
        }
        for (const char *key : {"nodes", "floating_nodes"})
            for (const QJsonValue &child : node.value(QLatin1String(key)).toArray())
                walk(child.toObject());
    };
    walk(QJsonDocument::fromJson(swaymsg({u"-t"_s, u"get_tree"_s})).object());
    return found;
}

Desktop::Actions SwayDesktop::actions(const QString &)
{
    return {};
}

void SwayDesktop::press(const QPoint &at, uint button, bool)
{
    const QString name = button == Evdev::ButtonRight ? u"button3"_s
            : button == Evdev::ButtonMiddle           ? u"button2"_s
                                                      : u"button1"_s;
    swaymsg({u"seat"_s, u"seat0"_s, u"cursor"_s, u"set"_s, QString::number(at.x()),
             QString::number(at.y())});
    swaymsg({u"seat"_s, u"seat0"_s, u"cursor"_s, u"press"_s, name});
    swaymsg({u"seat"_s, u"seat0"_s, u"cursor"_s, u"release"_s, name});
}

void SwayDesktop::keys(const QList<Chord> &chords)
{
    m_seat.keys(chords);
}

void SwayDesktop::place(const QString &title, const QPoint &at)
{
    // sway moves the title bar's top there, which its tree leaves out of the frame once laid
    // out: a first move shows where the client area lands, a second one puts it there. A new
    // window has its place only once the program has committed its first frame.
    const auto laidOut = [](const Window &window) {
        return window.client.bottom() + (window.client.left() - window.frame.left())
                == window.frame.bottom();
    };
    const auto move = [&](const QPoint &to) {
        swaymsg({quoted(title).arg(m_program->processId())
                 + u" move position %1 %2"_s.arg(to.x()).arg(to.y())});
    };
    Window now;
    QVERIFY(waitFor([&] { return laidOut(now = window(title)); }));
    if (now.client.topLeft() == at)
        return;
    move(at);
    QVERIFY(waitFor([&] {
        return laidOut(now = window(title))
                && now.client.left() == at.x() + (now.client.left() - now.frame.left());
    }));
    move(at - (now.client.topLeft() - at));
    QVERIFY(waitFor([&] { return window(title).client.topLeft() == at; }));
}

void SwayDesktop::activate(const QString &title)
{
    swaymsg({quoted(title).arg(m_program->processId()) + u" focus"_s});
}

void SwayDesktop::close(const QString &title)
{
    swaymsg({quoted(title).arg(m_program->processId()) + u" kill"_s});
}

void SwayDesktop::request(const QString &, Request)
{
    QFAIL("sway has no maximise or minimise");
}

void SwayDesktop::sync()
{
    m_seat.command("sync");
}

bool SwayDesktop::setScale(double scale)
{
    // grim then takes the output's own pixels.
    swaymsg({u"output"_s, u"*"_s, u"scale"_s, QString::number(scale)});
    m_scale = scale;
    return true;
}

QImage SwayDesktop::screenshot()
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
