#include "application.h"

#include "form.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

#include <exception>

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

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &failure) {
        reportFailure(QString::fromLocal8Bit(failure.what()));
    } catch (...) {
        reportFailure(QStringLiteral("unknown failure"));
    }
    return false;
}

void Application::reportFailure(const QString &what)
{
    static bool reporting = false;
    qCritical("Varnelo: %s", qUtf8Printable(what));
    if (reporting)
        return;
    reporting = true;
    loadQtTranslations();
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Varnelo"), what, QMessageBox::Ok);
    box.setObjectName(QStringLiteral("FailureReport"));
    box.exec();
    reporting = false;
    QCoreApplication::exit(1);
}
