#include "app/application.h"
#include "app/windows.h"
#include "clock/datetimetexts.h"
#include "clock/form2.h"
#include "settings/form1.h"
#include "testsupport.h"

#include <QColorDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include <stdexcept>

using namespace Qt::StringLiterals;

// A failure in a handler that traps nothing while the colour dialog's own event loop runs. A
// process of its own: once the program has been told to exit, no event loop runs again.
namespace {

QDateTime failingClock()
{
    throw std::runtime_error("the clock cannot be read");
}

} // namespace

class DialogFailureTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void tickFailingWhileTheColourDialogIsOpenEndsEveryLoopWithStatusOne();
};

void DialogFailureTest::init()
{
    failOnUnexpectedWarnings();
}

void DialogFailureTest::tickFailingWhileTheColourDialogIsOpenEndsEveryLoopWithStatusOne()
{
    FixedClock clock(QDateTime(QDate(2024, 3, 5), QTime(9, 7)));
    Form2 *form = Windows::get<Form2>();
    form->Show();
    QTest::mouseClick(form, Qt::LeftButton, {}, QPoint(2, 2));
    QVERIFY(Windows::isLoaded<Form1>());

    ColorDialogAnswerer dialogs;
    FailureReportAnswerer reports;
    FailureLineCounter lines;
    QTest::ignoreMessage(QtCriticalMsg, "Varnelo: the clock cannot be read");
    // In the dialog's loop Timer1 ticks and its handler fails; nobody answers the dialog.
    dialogs.setMeanwhile([form] {
        CurrentTime::setSource(failingClock);
        tick(form);
        return false;
    });
    // The program's main loop, from which the user's click comes.
    QEventLoop main;
    QTimer::singleShot(0, settingsButton(colourButton(0)), &QPushButton::click);
    // Should the loops not end, the answerer cancels the dialog and this ends the test.
    QTimer::singleShot(ColorDialogAnswerer::DeadlineMs + 1000, &main, [&main] { main.exit(2); });
    QCOMPARE(main.exec(), 1);

    QCOMPARE(dialogs.opened, 1);
    QCOMPARE(reports.reports, QStringList{u"Varnelo|the clock cannot be read"_s});
    QCOMPARE(lines.count(), 1);
    // Neither the dialog nor the report is left behind.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    for (QWidget *window : QApplication::topLevelWidgets()) {
        QVERIFY2(!window->isVisible()
                         || !(qobject_cast<QColorDialog *>(window)
                              || qobject_cast<QMessageBox *>(window)),
                 qPrintable(window->objectName()));
    }
    CurrentTime::setSource({});
    Windows::unloadAll();
}

int main(int argc, char **argv)
{
    Application app(argc, argv);
    DialogFailureTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dialogfailure.moc"
