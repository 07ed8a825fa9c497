#include "application.h"

#include "form.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

#include <exception>

namespace {

// Qt's own strings (the colour dialog, message boxes) in the user's language.
void installQtTranslations(QCoreApplication *app)
{
    auto *translator = new QTranslator(app);
    if (translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

} // namespace

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Varnelo"));
    setWindowIcon(applicationIcon());
    // Lets Wayland compositors and docks match the windows to the desktop entry.
    setDesktopFileName(QStringLiteral(VARNELO_APP_ID));
    // The program ends when neither window is loaded, not when the last one is hidden.
    setQuitOnLastWindowClosed(false);
    installQtTranslations(this);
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
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Varnelo"), what, QMessageBox::Ok);
    box.setObjectName(QStringLiteral("FailureReport"));
    box.exec();
    reporting = false;
    QCoreApplication::exit(1);
}
