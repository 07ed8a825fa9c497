#include "failure.h"

#include "application.h"

#include <QMessageBox>

void Failure::report(const QString &what)
{
    // The first failure ends the program; what fails while its report is up adds nothing.
    static bool failed = false;
    if (failed)
        return;
    failed = true;
    qCritical("Varnelo: %s", qUtf8Printable(what));
    QMetaObject::invokeMethod(
            qApp,
            [what] {
                Application::loadQtTranslations();
                QMessageBox box(QMessageBox::Critical, QStringLiteral("Varnelo"), what,
                                QMessageBox::Ok);
                box.setObjectName(QStringLiteral("FailureReport"));
                box.exec();
                QCoreApplication::exit(1);
            },
            Qt::QueuedConnection);
}
