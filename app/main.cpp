#include "application.h"
#include "clock/form2.h"
#include "windows.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

QtMessageHandler qtHandler = nullptr;
struct HeldMessage
{
    QtMsgType type;
    QString message;
};
QList<HeldMessage> heldMessages;

// Qt ends with several lines, a fatal message and an abort when no display can be opened;
// say so in one line and end with status 1 instead. Other messages are held until the
// application is up.
void startupMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "varnelo: cannot open a display (DISPLAY=%s, WAYLAND_DISPLAY=%s)\n",
                     qEnvironmentVariable("DISPLAY").toLocal8Bit().constData(),
                     qEnvironmentVariable("WAYLAND_DISPLAY").toLocal8Bit().constData());
        std::_Exit(1);
    }
    heldMessages.append({type, message});
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fputs("varnelo: no display: neither DISPLAY nor WAYLAND_DISPLAY is set\n", stderr);
        return 1;
    }

    qtHandler = qInstallMessageHandler(startupMessages);
    Application app(argc, argv);
    qInstallMessageHandler(qtHandler);
    for (const HeldMessage &held : std::as_const(heldMessages)) {
        if (qtHandler)
            qtHandler(held.type, QMessageLogContext(), held.message);
    }
    heldMessages.clear();

    QObject::connect(&Windows::instance(), &Windows::noWindowLoaded, &app, &QCoreApplication::quit);

    int status = 1;
    try {
        Windows::form2()->Show();
        status = app.exec();
    } catch (const std::exception &failure) {
        Application::reportFailure(QString::fromLocal8Bit(failure.what()));
    }
    Windows::unloadAll();
    return status;
}
