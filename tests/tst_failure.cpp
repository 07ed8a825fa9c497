#include "app/application.h"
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
    void cleanup();
    void failedLoadLeavesTheSlotEmpty();
    void colourChoiceTrapsFailuresSilently();
    // Last: once the application has been told to exit, no event loop runs again.
    void untrappedFailureIsReportedAndEndsWithStatusOne();
};

void FailureTest::cleanup()
{
    CurrentTime::setSource({});
    Windows::unloadAll();
}

void FailureTest::untrappedFailureIsReportedAndEndsWithStatusOne()
{
    FixedClock clock(QDateTime(QDate(2024, 3, 5), QTime(9, 7)));
    Form2 *form = Windows::form2();
    form->Show();

    // The report is a message box; note its text and close it from inside its own loop.
    QString reported;
    QTimer answer;
    answer.setInterval(5);
    connect(&answer, &QTimer::timeout, [&reported] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            reported = box->windowTitle() + u'|' + box->text();
            box->button(QMessageBox::Ok)->click();
        }
    });
    answer.start();

    QTest::ignoreMessage(QtCriticalMsg, "Varnelo: the clock cannot be read");
    CurrentTime::setSource(failingClock);
    QEventLoop loop;
    // A tick, delivered from the event loop.
    QTimer::singleShot(0, form, [form] { tick(form); });
    QCOMPARE(loop.exec(), 1);
    QCOMPARE(reported, u"Varnelo|the clock cannot be read"_qs);
}

void FailureTest::failedLoadLeavesTheSlotEmpty()
{
    CurrentTime::setSource(failingClock);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, Windows::form2());
    QVERIFY(!Windows::isForm2Loaded());
    for (QWidget *window : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<Form2 *>(window));
}

void FailureTest::colourChoiceTrapsFailuresSilently()
{
    // The clock was closed and cannot be loaded again: the choice ends quietly.
    {
        FixedClock clock(QDateTime(QDate(2024, 3, 5), QTime(9, 7)));
        Windows::form2()->Show();
        QTest::mouseClick(Windows::form2(), Qt::LeftButton, {}, QPoint(2, 2));
        Windows::form2()->close();
    }
    CurrentTime::setSource(failingClock);
    ColorDialogAnswerer answerer;
    answerer.answerWith(Qt::red);
    Windows::form1()->findChild<QPushButton *>(QStringLiteral("Command1"))->click();

    QCOMPARE(answerer.opened, 1);
    QVERIFY(!Windows::isForm2Loaded());
    QVERIFY(Windows::isForm1Loaded());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

int main(int argc, char **argv)
{
    Application app(argc, argv);
    FailureTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_failure.moc"
