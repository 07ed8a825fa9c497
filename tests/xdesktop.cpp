/*
 * Drives the desktop rows' X11 desktop through its XDisplay: start brings up Xvfb with the window
 * manager, launch runs the program in the display's environment, and pointer, keys and window
 * requests go through xdotool, wmctrl and XWindows. A window is named by title and resolved to the
 * first id XWindows lists for that title. Evdev codes from the rows become xdotool's button
 * numbers and key names here.
 */
#include "xdesktop.h"

#include "endtoend.h"

#include <QHash>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// xdotool's names of the keys the rows press.
QString keysym(uint code)
{
    // Built on the first call and shared by later ones; a code not in it yields an empty QString
    // from value().
    static const QHash<uint, QString> names{
            {Evdev::KeyEscape, u"Escape"_s},
            {Evdev::Key3, u"3"_s},
            {Evdev::Key8, u"8"_s},
            {Evdev::Key0, u"0"_s},
            {Evdev::KeyEnter, u"Return"_s},
            {Evdev::KeyP, u"p"_s},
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

void XDesktop::start()
{
    QString error;
    // QVERIFY2 records the display's own error text and returns from start when the display does
    // not come up.
    QVERIFY2(m_x.start("1024x768x24", &error), qPrintable(error));
}

void XDesktop::stop()
{
    m_x.stop();
}

void XDesktop::launch(QProcess &program, const QString &binary)
{
    m_x.windows().setProgram(&program);
    QProcessEnvironment env = m_x.environment();
    // The display's environment already has DBUS_SESSION_BUS_ADDRESS removed when setSessionBus
    // sees it.
    setSessionBus(env);
    // A scale of 1 leaves QT_SCALE_FACTOR unset; setScale(1.5) gives QT_SCALE_FACTOR=1.5.
    if (m_scale != 1)
        env.insert(u"QT_SCALE_FACTOR"_s, QString::number(m_scale));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(binary, {});
    QVERIFY(program.waitForStarted());
}

void XDesktop::press(const QPoint &at, uint button, bool)
{
    // X numbers the buttons 1 left, 2 middle, 3 right; any code other than the right and middle
    // buttons clicks the left one.
    const QString number = button == Evdev::ButtonRight ? u"3"_s
            : button == Evdev::ButtonMiddle             ? u"2"_s
                                                        : u"1"_s;
    // Without --window the move is in root-window pixels, so at is a screen position.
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
        // A chord is one argument joined with '+', e.g. {KeyLeftCtrl, KeyA} gives "ctrl+a", whose
        // keys xdotool holds together; the chords follow one another, 20 ms apart.
        args << names.join(u'+');
    }
    run(u"xdotool"_s, args);
}

void XDesktop::place(const QString &title, const QPoint &at)
{
    // Window managers differ in whether the frame or the client goes there: the client area
    // lands about there.
    const qulonglong id = m_x.windows().ids(title).value(0);
    // value(0) gives 0 when no window has the title, so the test fails here.
    QVERIFY(id);
    m_x.windows().place(id, at);
}

void XDesktop::activate(const QString &title)
{
    // As a taskbar asks for it.
    run(u"wmctrl"_s, {u"-i"_s, u"-a"_s, QString::number(m_x.windows().ids(title).value(0))});
}

void XDesktop::close(const QString &title)
{
    // The window manager's close, as from the title bar's close button.
    run(u"wmctrl"_s, {u"-i"_s, u"-c"_s, QString::number(m_x.windows().ids(title).value(0))});
}

void XDesktop::request(const QString &title, Request request)
{
    const qulonglong id = m_x.windows().ids(title).value(0);
    QVERIFY(id);
    const QRect client = m_x.windows().clientArea(id);
    // A point on the title bar, a quarter across the client area and half the bar's height above
    // it: a client at (100, 50), 200 wide, under a 24-pixel bar gives (150, 38).
    const QPoint bar(client.left() + client.width() / 4,
                     client.top() - m_x.windows().titleBar(id) / 2);
    const bool metacity = m_x.windowManager() == u"metacity";
    switch (request) {
    case Request::MaximiseKey:
        keys({metacity ? Chord{Evdev::KeyLeftMeta, Evdev::KeyUp}
                       : Chord{Evdev::KeyLeftAlt, Evdev::KeyF10}});
        break;
    case Request::MaximiseDoubleClick:
        // Two clicks of button 1, 50 ms apart, on that point of the title bar.
        run(u"xdotool"_s,
            {u"mousemove"_s, QString::number(bar.x()), QString::number(bar.y()), u"click"_s,
             u"--repeat"_s, u"2"_s, u"--delay"_s, u"50"_s, u"1"_s});
        break;
    case Request::MaximiseButton:
        // QFAIL records the failure and returns from request.
        QFAIL("no maximise button here");
    case Request::MaximiseAction:
        m_x.windows().maximise(id);
        break;
    case Request::MinimiseKey:
        keys({metacity ? Chord{Evdev::KeyLeftMeta, Evdev::KeyH}
                       : Chord{Evdev::KeyLeftAlt, Evdev::KeyF9}});
        break;
    case Request::MinimiseAction:
        m_x.windows().minimise(id);
        break;
    }
}

QImage XDesktop::screenshot()
{
    // ImageMagick's import writes the whole root window as PNG to standard output; the decoded
    // image is converted to RGB32.
    return QImage::fromData(run(u"import"_s, {u"-window"_s, u"root"_s, u"png:-"_s}), "PNG")
            .convertToFormat(QImage::Format_RGB32);
}
