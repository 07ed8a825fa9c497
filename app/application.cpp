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
