#pragma once

// What the table of desktop rows asks of a desktop: start the program as its session does,
// press and type through its seat, tell the program's windows as it has them, and take a
// picture. Every call reports its failures through Qt Test.

#include <QImage>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QRect>
#include <QString>

// evdev codes, which every desktop's seat takes one way or another.
namespace Evdev {
constexpr uint KeyEscape = 1, Key3 = 4, Key8 = 9, Key0 = 11, KeyEnter = 28, KeyP = 25,
               KeyLeftCtrl = 29, KeyA = 30, KeyF = 33, KeyH = 35, KeyLeftShift = 42,
               KeyLeftAlt = 56, KeyF4 = 62, KeyF9 = 67, KeyF10 = 68, KeyUp = 103, KeyPageUp = 104,
               KeyPageDown = 109, KeyLeftMeta = 125, KeyMenu = 127;
constexpr uint ButtonLeft = 0x110, ButtonRight = 0x111, ButtonMiddle = 0x112;
} // namespace Evdev

// Keys pressed in order and released in reverse: {key}, {modifier, key}.
using Chord = QList<uint>;

class Desktop : public QObject
{
    Q_OBJECT

public:
    struct Window
    {
        bool found = false;
        bool active = false;
        int stacking = -1; // higher is nearer the front; -1 where the desktop has no order
        QRect client; // the program's own area, in the screen's coordinates
        QRect frame; // with the title bar, where the desktop draws one
        bool maximised = false;
        bool minimised = false;
    };
    // The actions that the desktop offers for a window: title-bar buttons, its window menu.
    struct Actions
    {
        bool close = false;
        bool minimise = false;
        bool maximise = false;
        bool resize = false;
    };
    // The ways a user asks the desktop to maximise or minimise a window.
    enum class Request {
        MaximiseKey,
        MaximiseDoubleClick,
        MaximiseButton,
        MaximiseAction, // a taskbar's or the window menu's
        MinimiseKey,
        MinimiseAction,
    };
    Q_ENUM(Request)

    // Starts the desktop: its compositor or X server and window manager, and its seat.
    virtual void start() = 0;
    // Ends everything start() started.
    virtual void stop() = 0;
    // Starts binary as this desktop's session starts a program.
    virtual void launch(QProcess &program, const QString &binary) = 0;

    // The program's windows of that title (the desktop may number a second one).
    virtual QList<Window> windows(const QString &title) = 0;
    Window window(const QString &title) { return windows(title).value(0); }
    virtual Actions actions(const QString &title) = 0;

    // A press and release of the evdev button there. Where the desktop may keep the window
    // there from input (a modal dialog's parent), refusable says not to wait for it to get
    // the pointer.
    virtual void press(const QPoint &at, uint button = Evdev::ButtonLeft, bool refusable = false)
            = 0;
    virtual void keys(const QList<Chord> &chords) = 0;
    // Puts the window's client area at about that place, and waits until it is there.
    virtual void place(const QString &title, const QPoint &at) = 0;
    // The desktop's own activation, as a click on a taskbar entry.
    virtual void activate(const QString &title) = 0;
    // The desktop's close, as from the title bar's close button.
    virtual void close(const QString &title) = 0;
    virtual void request(const QString &title, Request request) = 0;
    // Returns once the desktop has handled every input and request sent before.
    virtual void sync() = 0;
    // Whether the program acts on this desktop's close of a window at once, ahead of input it
    // has read but not yet handled: Qt's Wayland platform closes the window as the close
    // arrives, while a press that came with it still waits in Qt's queue of input, and goes
    // with the window. On X11 the close takes its place in that queue.
    virtual bool closeOvertakesInput() const { return false; }
    // The whole screen.
    virtual QImage screenshot() = 0;

    // The screen's scale for the programs launched from now on: a Wayland output's scale, or
    // QT_SCALE_FACTOR on X11. False where this desktop's scale is not set here.
    virtual bool setScale(double scale) { return scale == 1; }
    // Pixels of screenshot() to a unit of the windows' places.
    virtual double pictureScale() const { return 1; }

    // The session bus of the programs launched from now on; none where empty.
    QString sessionBus;

protected:
    // The program's session bus: sessionBus, or none.
    void setSessionBus(QProcessEnvironment &env) const
    {
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        if (!sessionBus.isEmpty())
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), sessionBus);
    }
};
