#include "application.h"

#include "form.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Varnelo"));
    setWindowIcon(applicationIcon());
    // Lets Wayland compositors and docks match the windows to the desktop entry.
    setDesktopFileName(QStringLiteral(VARNELO_APP_ID));
    // The program ends when neither window is loaded, not when the last one is hidden.
    setQuitOnLastWindowClosed(false);
    if (platformName().startsWith(u"wayland")) {
        // Qt hears of the compositor's focus only a round trip after a press moved it: a
        // window asked for during the press is asked for again once the focus has arrived
        // (Form::focusWindowChanged), unless a new press or key came first.
        connect(this, &QGuiApplication::focusWindowChanged, this, &Form::focusWindowChanged);
        installEventFilter(this);
    }
}

bool Application::eventFilter(QObject *watched, QEvent *event)
{
    // Each press or key once, as it reaches its window and before any handler runs.
    if (watched->isWindowType()
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress))
        Form::inputArrived();
    return QApplication::eventFilter(watched, event);
}

void Application::loadQtTranslations()
{
    static bool loaded = false;
    if (loaded || !QCoreApplication::instance())
        return;
    loaded = true;
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}
