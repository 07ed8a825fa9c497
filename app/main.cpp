#include "application.h"
#include "clock/form2.h"
#include "compositor.h"
#include "failure.h"
#include "windows.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

namespace {

QtMessageHandler qtHandler = nullptr;
struct HeldMessage
{
    QtMsgType type;
    QString message;
};
QList<HeldMessage> heldMessages;
// WAYLAND_SOCKET as the program was started with it, for the message when it cannot be used.
QByteArray waylandSocket;

// Qt's Wayland client can deadlock in its own teardown: its frame-event thread waits for a read
// that its stopped event thread never finishes. By then the windows are gone and the colour
// dialog has saved its custom colours: nothing of the program's is left, so on Wayland the
// process ends here, with its status, and leaves Qt's teardown out.
[[noreturn]] void endWithoutQtTeardown(int status)
{
    std::fflush(nullptr);
#ifdef __SANITIZE_ADDRESS__
    // The leak check that exit would have run.
    __lsan_do_leak_check();
#endif
    std::_Exit(status);
}

QString firstLine(const QString &text)
{
    return text.section(u'\n', 0, 0).trimmed();
}

// Why Qt could not start, in one line: each display that could not be opened, named as such
// (an X display and then a Wayland one where the start tried both); otherwise Qt's own first
// word on it (an unknown or broken platform plugin, say).
QString startupFailure(const QString &fatal)
{
    QStringList displays;
    for (const HeldMessage &held : std::as_const(heldMessages)) {
        const QLatin1StringView noConnection("could not connect to display");
        if (const qsizetype at = held.message.indexOf(noConnection); at >= 0) {
            // The display Qt tried, as its message names it: -display's, or else DISPLAY's.
            QString display = held.message.mid(at + noConnection.size()).trimmed();
            if (display.isEmpty())
                display = qEnvironmentVariable("DISPLAY");
            displays << (display.isEmpty()
                                 ? QStringLiteral("no display: DISPLAY is not set")
                                 : QStringLiteral("cannot open the X display \"%1\"").arg(display));
        } else if (held.message.contains(u"wl_display")) {
            displays << (waylandSocket.isEmpty()
                                 ? QStringLiteral("cannot open the Wayland display \"%1\"")
                                           .arg(qEnvironmentVariable("WAYLAND_DISPLAY",
                                                                     QStringLiteral("wayland-0")))
                                 : QStringLiteral("cannot use the Wayland socket \"%1\"")
                                           .arg(QString::fromLocal8Bit(waylandSocket)));
        }
    }
    displays.removeDuplicates();
    if (!displays.isEmpty())
        return displays.join(QStringLiteral("; "));
    for (const HeldMessage &held : std::as_const(heldMessages)) {
        // Qt 6.8's notice of a C library without the user's locale says nothing of the start.
        if (held.type != QtDebugMsg && held.type != QtInfoMsg
            && !held.message.startsWith(u"Detected locale "))
            return firstLine(held.message);
    }
    return firstLine(fatal);
}

// Qt ends with several lines, a fatal message and an abort when it cannot start; say why
// in one line and end with status 1 instead. Other messages are held until the
// application is up.
void startupMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "varnelo: %s\n", qUtf8Printable(startupFailure(message)));
        std::_Exit(1);
    }
    heldMessages.append({type, message});
}

// Whether the command line holds one of Qt's options with its value, as Qt reads it:
// "-name value" or "--name value".
bool hasQtOption(int argc, char **argv, const char *name)
{
    for (int i = 1; i + 1 < argc; ++i) {
        const char *arg = argv[i];
        if (arg[0] == '-' && arg[1] == '-')
            ++arg;
        if (arg[0] == '-' && std::strcmp(arg + 1, name) == 0)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    // A compositor that starts a client on a socket of its own passes only WAYLAND_SOCKET, the
    // descriptor of a connection already made. libwayland takes it at the first connect, and
    // unsets it: it is Qt's, for a client meant to run natively on it.
    const QByteArray handedSocket = qgetenv("WAYLAND_SOCKET");
    waylandSocket = handedSocket;
    const bool platformChosen = !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")
            || hasQtOption(argc, argv, "platform");

    // Qt's -platform counts as QT_QPA_PLATFORM does, and its -display as DISPLAY.
    if (!platformChosen && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && handedSocket.isEmpty()
        && !hasQtOption(argc, argv, "display")) {
        std::fputs("varnelo: no display: neither DISPLAY nor WAYLAND_DISPLAY is set\n", stderr);
        return 1;
    }

    // On a Wayland desktop whose compositor draws no title bars (GNOME), Qt would draw its
    // own: with minimise and maximise buttons the windows do not have, and with presses on
    // the frame's right and bottom edges lost to them. Through XWayland the desktop draws
    // the title bars itself, from the windows' X11 hints, as for its own X11 programs. Where
    // the X display cannot be opened after all (a stale DISPLAY), natively on Wayland.
    // A socket handed down by the compositor is used as it is, without the question, which
    // would take it.
    if (!platformChosen && !handedSocket.isEmpty())
        qputenv("QT_QPA_PLATFORM", "wayland");
    else if (!platformChosen && qgetenv("XDG_SESSION_TYPE") == "wayland"
             && !qEnvironmentVariableIsEmpty("DISPLAY") && !waylandCompositorDrawsTitleBars())
        qputenv("QT_QPA_PLATFORM", "xcb;wayland");

    // The windows are small: their pixels cost less sent through the X connection than a
    // shared-memory image, whose every repaint waits for a round trip to the server and
    // so wakes the clock twice more once a minute. (Only X11 reads it; a user may set it.)
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");

    qtHandler = qInstallMessageHandler(startupMessages);
    Application app(argc, argv);
    qInstallMessageHandler(qtHandler);
    for (const HeldMessage &held : std::as_const(heldMessages)) {
        if (qtHandler)
            qtHandler(held.type, QMessageLogContext(), held.message);
    }
    heldMessages.clear();

    QObject::connect(&Windows::instance(), &Windows::noWindowLoaded, &app, &QCoreApplication::quit);
    // The start window. A failure in its Form_Load is reported once the event loop runs.
    Failure::untrapped([] { Windows::get<Form2>()->Show(); });
    const int status = app.exec();
    Windows::unloadAll();
    if (QGuiApplication::platformName().startsWith(u"wayland"))
        endWithoutQtTeardown(status);
    return status;
}
