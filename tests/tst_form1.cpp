#include "app/application.h"
#include "app/windows.h"
#include "clock/colourvalue.h"
#include "clock/form2.h"
#include "clock/panellabel.h"
#include "settings/commondialog.h"
#include "settings/form1.h"
#include "testsupport.h"

#include <QColorDialog>
#include <QPushButton>
#include <QtTest>

namespace {

QPushButton *button(const char *name)
{
    return Windows::form1()->findChild<QPushButton *>(QLatin1String(name));
}

// Opens the settings window the user's way: a press on the clock's frame.
Form1 *openSettings()
{
    Form2 *clock = Windows::form2();
    clock->Show();
    QTest::mouseClick(clock, Qt::LeftButton, {}, QPoint(2, 2));
    return Windows::form1();
}

const QColor Red(255, 0, 0);

} // namespace

class Form1Test : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void windowDescription();
    void buttons_data();
    void buttons();
    void focusAndTabOrder();
    void enterAndEscapeDoNothing();
    void eachButtonChangesOnlyItsTarget_data();
    void eachButtonChangesOnlyItsTarget();
    void cancelChangesNothing_data();
    void cancelChangesNothing();
    void dialogOpensOnLastConfirmedColour();
    void reopenedSettingsStartFromBlack();
    void closingButtonUnloads();
    void pickingWhileTheClockIsClosedBringsItBack();
    void clockKeepsTickingWhileTheDialogIsOpen();
    void dialogIsJapaneseAndModalToSettingsOnly();

private:
    std::unique_ptr<FixedClock> m_clock;
    std::unique_ptr<ColorDialogAnswerer> m_answerer;
};

void Form1Test::init()
{
    m_clock = std::make_unique<FixedClock>(QDateTime(QDate(2024, 3, 5), QTime(9, 7, 42)));
    m_answerer = std::make_unique<ColorDialogAnswerer>();
}

void Form1Test::cleanup()
{
    Windows::unloadAll();
    m_answerer.reset();
    m_clock.reset();
}

void Form1Test::windowDescription()
{
    Form1 *settings = openSettings();
    QCOMPARE(settings->windowTitle(), u"設定"_qs);
    QCOMPARE(settings->size(), QSize(119, 300));
    // Not resizable.
    QCOMPARE(settings->minimumSize(), QSize(119, 300));
    QCOMPARE(settings->maximumSize(), QSize(119, 300));
    const Qt::WindowFlags flags = settings->windowFlags();
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Window);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(!settings->windowIcon().isNull());
    QVERIFY(settings->findChild<CommonDialog *>(QStringLiteral("CommonDialog1")));
    QCOMPARE(settings->commonDialog1()->Color(), 0u);
}

void Form1Test::buttons_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("top");

    QTest::newRow("Command1") << "Command1" << u"外フレーム色"_qs << 8;
    QTest::newRow("Command2") << "Command2" << u"日付文字盤色"_qs << 56;
    QTest::newRow("Command3") << "Command3" << u"時間文字盤色"_qs << 104;
    QTest::newRow("Command5") << "Command5" << u"日付文字色"_qs << 152;
    QTest::newRow("Command6") << "Command6" << u"時間文字色"_qs << 200;
    QTest::newRow("Command4") << "Command4" << u"設定の終了"_qs << 256;
}

void Form1Test::buttons()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(int, top);

    openSettings();
    QPushButton *b = button(qPrintable(name));
    QVERIFY(b);
    QCOMPARE(b->text(), caption);
    QCOMPARE(b->geometry(), QRect(16, top, 81, 33));
    QVERIFY(!b->isDefault());
    QVERIFY(!b->autoDefault());
}

void Form1Test::focusAndTabOrder()
{
    Form1 *settings = openSettings();
    QVERIFY(QTest::qWaitForWindowActive(settings));
    QCOMPARE(QApplication::focusWidget(), button("Command1"));

    const char *order[] = {"Command2", "Command3", "Command4", "Command5", "Command6", "Command1"};
    for (const char *next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QLatin1String(next));
    }
}

void Form1Test::enterAndEscapeDoNothing()
{
    Form1 *settings = openSettings();
    QVERIFY(QTest::qWaitForWindowActive(settings));
    m_answerer->answerWith(QColor()); // cancels any dialog that would open
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QTest::keyClick(QApplication::focusWidget(), key);
        QVERIFY(Windows::isForm1Loaded());
        QVERIFY(settings->isVisible());
    }
    QCOMPARE(m_answerer->opened, 0);
}

void Form1Test::eachButtonChangesOnlyItsTarget_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("target");

    QTest::newRow("Command1: frame") << "Command1" << 0;
    QTest::newRow("Command2: date panel") << "Command2" << 1;
    QTest::newRow("Command3: time panel") << "Command3" << 2;
    QTest::newRow("Command5: date text") << "Command5" << 3;
    QTest::newRow("Command6: time text") << "Command6" << 4;
}

void Form1Test::eachButtonChangesOnlyItsTarget()
{
    QFETCH(QString, name);
    QFETCH(int, target);

    openSettings();
    const QList<quint32> before = colourTargets(Windows::form2());
    const QColor chosen(0x12, 0x34, 0x56);
    m_answerer->answerWith(chosen);
    button(qPrintable(name))->click();

    QCOMPARE(m_answerer->opened, 1);
    const QList<quint32> after = colourTargets(Windows::form2());
    for (int i = 0; i < before.size(); ++i)
        QCOMPARE(after.at(i), i == target ? 0x563412u : before.at(i));
    QCOMPARE(Windows::form1()->commonDialog1()->Color(), 0x563412u);
    QVERIFY(Windows::form1()->isVisible());
}

void Form1Test::cancelChangesNothing_data()
{
    eachButtonChangesOnlyItsTarget_data();
}

void Form1Test::cancelChangesNothing()
{
    QFETCH(QString, name);

    openSettings();
    const QList<quint32> before = colourTargets(Windows::form2());
    m_answerer->answerWith(QColor());
    button(qPrintable(name))->click();

    QCOMPARE(m_answerer->opened, 1);
    QCOMPARE(colourTargets(Windows::form2()), before);
    QCOMPARE(Windows::form1()->commonDialog1()->Color(), 0u);
    // No message of any kind: only the two windows are up.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible())
            QVERIFY2(qobject_cast<Form *>(window), qPrintable(window->metaObject()->className()));
    }
}

void Form1Test::dialogOpensOnLastConfirmedColour()
{
    openSettings();
    m_answerer->answerWith(Red);
    button("Command1")->click();
    QCOMPARE(m_answerer->openedOn, QColor(Qt::black));

    // Not the date text's own colour: the last colour confirmed, whatever button it came from.
    m_answerer->answerWith(QColor());
    button("Command5")->click();
    QCOMPARE(m_answerer->openedOn, Red);

    // A cancel leaves the picker's colour as it was.
    button("Command3")->click();
    QCOMPARE(m_answerer->openedOn, Red);
    QCOMPARE(m_answerer->opened, 3);
}

void Form1Test::reopenedSettingsStartFromBlack()
{
    openSettings();
    m_answerer->answerWith(Red);
    button("Command1")->click();
    button("Command4")->click();
    QVERIFY(!Windows::isForm1Loaded());

    openSettings();
    button("Command2")->click();
    QCOMPARE(m_answerer->openedOn, QColor(Qt::black));
}

void Form1Test::closingButtonUnloads()
{
    QPointer<Form1> settings = openSettings();
    QSignalSpy ended(&Windows::instance(), &Windows::noWindowLoaded);
    button("Command4")->click();
    QVERIFY(!Windows::isForm1Loaded());
    QVERIFY(Windows::isForm2Loaded());
    QVERIFY(Windows::form2()->isVisible());
    QCOMPARE(ended.count(), 0);
    QTRY_VERIFY(settings.isNull());
}

void Form1Test::pickingWhileTheClockIsClosedBringsItBack()
{
    openSettings();
    Windows::form2()->close();
    QVERIFY(!Windows::isForm2Loaded());
    QSignalSpy ended(&Windows::instance(), &Windows::noWindowLoaded);

    m_answerer->answerWith(Red);
    button("Command3")->click();

    QVERIFY(Windows::isForm2Loaded());
    Form2 *clock = Windows::form2();
    QVERIFY(clock->isVisible());
    QCOMPARE(clock->label2()->backColor(), 0x0000ffu);
    QCOMPARE(clock->label1()->text(), u"3月5日(火)"_qs);
    QCOMPARE(ended.count(), 0);
}

void Form1Test::clockKeepsTickingWhileTheDialogIsOpen()
{
    openSettings();
    Form2 *clock = Windows::form2();
    QCOMPARE(clock->label2()->text(), u"9:07"_qs);
    m_clock->set(QDateTime(QDate(2024, 3, 5), QTime(9, 8, 0)));
    // The dialog stays open until Timer1 has shown the new minute.
    m_answerer->answerWith(QColor(), [clock] { return clock->label2()->text() == u"9:08"_qs; });
    QElapsedTimer open;
    open.start();
    button("Command1")->click();
    QCOMPARE(clock->label2()->text(), u"9:08"_qs);
    QVERIFY(open.elapsed() < 5000);
}

void Form1Test::dialogIsJapaneseAndModalToSettingsOnly()
{
    openSettings();
    m_answerer->answerWith(QColor());
    button("Command1")->click();
    QCOMPARE(m_answerer->title, u"色を選択"_qs);
    QCOMPARE(m_answerer->modality, Qt::WindowModal);
}

int main(int argc, char **argv)
{
    Application app(argc, argv);
    Form1Test test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_form1.moc"
