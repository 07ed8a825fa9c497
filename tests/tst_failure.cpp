#include "app/application.h"
#include "app/failure.h"
#include "app/windows.h"
#include "clock/datetimetexts.h"
#include "clock/form2.h"
#include "clock/panellabel.h"
#include "settings/form1.h"
#include "testsupport.h"

#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

QDateTime failingClock()
{
    throw std::runtime_error("the clock cannot be read");
}

} // namespace

class FailureTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void failedLoadLeavesTheSlotEmpty();
    void colourChoiceTrapsFailuresSilently();
    // Last: once the application has been told to exit, no event loop runs again.
    void untrappedFailureIsReportedFromTheEventLoopAndEndsWithStatusOne();
};

void FailureTest::init()
{
    failOnUnexpectedWarnings();
}

void FailureTest::cleanup()
{
    CurrentTime::setSource({});
    Windows::unloadAll();
}

void FailureTest::untrappedFailureIsReportedFromTheEventLoopAndEndsWithStatusOne()
{
    FixedClock clock(QDateTime(QDate(2024, 3, 5), QTime(9, 7)));
    Form2 *form = Windows::get<Form2>();
    form->Show();

    // The report is a message box, answered from inside its own loop.
    FailureReportAnswerer answerer;
    FailureLineCounter lines;
    QTest::ignoreMessage(QtCriticalMsg, "Varnelo: the clock cannot be read");
    CurrentTime::setSource(failingClock);
    // A tick whose handler fails: nothing is thrown through Qt's delivery, and the report
    // waits for the event loop rather than running inside the handler.
    tick(form);
    QCOMPARE(answerer.reports, QStringList());
    // A second failure before the report adds nothing: the program is already ending.
    tick(form);

    QEventLoop loop;
    QCOMPARE(loop.exec(), 1);
    QCOMPARE(answerer.reports, QStringList{u"Varnelo|the clock cannot be read"_s});
    QCOMPARE(lines.count(), 1);
}

void FailureTest::failedLoadLeavesTheSlotEmpty()
{
    CurrentTime::setSource(failingClock);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, Windows::get<Form2>());
    QVERIFY(!Windows::isLoaded<Form2>());
    for (QWidget *window : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<Form2 *>(window));
}

void FailureTest::colourChoiceTrapsFailuresSilently()
{
    // The clock was closed and cannot be loaded again: the choice ends quietly.
    {
        FixedClock clock(QDateTime(QDate(2024, 3, 5), QTime(9, 7)));
        Windows::get<Form2>()->Show();
        QTest::mouseClick(Windows::get<Form2>(), Qt::LeftButton, {}, QPoint(2, 2));
        Windows::get<Form2>()->close();
    }
    CurrentTime::setSource(failingClock);
    ColorDialogAnswerer answerer;
    answerer.answerWith(Qt::red);
    FailureReportAnswerer reports;
    FailureLineCounter lines;
    settingsButton(colourButton(0))->click();

    QCOMPARE(answerer.opened, 1);
    QVERIFY(!Windows::isLoaded<Form2>());
    QVERIFY(Windows::isLoaded<Form1>());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    // Silently: no line on stderr, and no report waiting for the event loop.
    QCOMPARE(lines.count(), 0);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(reports.reports, QStringList());
}

int main(int argc, char **argv)
{
    Application app(argc, argv);
    FailureTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_failure.moc"
