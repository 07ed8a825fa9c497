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

using namespace Qt::StringLiterals;

namespace {

// Rows for each colour button with the colour target it writes.
void colourButtonRows()
{
    QTest::addColumn<int>("target");
    for (int target = 0; target < ColourTargetCount; ++target)
        QTest::newRow(colourButton(target).name) << target;
}

// Opens the settings window the user's way: a press on the clock's frame.
Form1 *openSettings()
{
    Form2 *clock = Windows::get<Form2>();
    clock->Show();
    QTest::mouseClick(clock, Qt::LeftButton, {}, QPoint(2, 2));
    return Windows::get<Form1>();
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
    void windowsUnloadedWhileTheDialogIsOpen_data();
    void windowsUnloadedWhileTheDialogIsOpen();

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
    QCOMPARE(settings->windowTitle(), u"設定"_s);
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
    QTest::addColumn<int>("row");
    for (int row = 0; row < int(SettingsButtons.size()); ++row)
        QTest::newRow(SettingsButtons[row].name) << row;
}

void Form1Test::buttons()
{
    QFETCH(int, row);
    const SettingsButton &expected = SettingsButtons[row];

    openSettings();
    QPushButton *b = settingsButton(expected);
    QVERIFY(b);
    QCOMPARE(b->text(), QString::fromUtf16(expected.caption));
    QCOMPARE(b->geometry(), QRect(16, expected.top, 81, 33));
    QVERIFY(!b->isDefault());
    QVERIFY(!b->autoDefault());
}

void Form1Test::focusAndTabOrder()
{
    Form1 *settings = openSettings();
    QVERIFY(QTest::qWaitForWindowActive(settings));
    QCOMPARE(QApplication::focusWidget(), settingsButton("Command1"));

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
        QVERIFY(Windows::isLoaded<Form1>());
        QVERIFY(settings->isVisible());
    }
    QCOMPARE(m_answerer->opened, 0);
}

void Form1Test::eachButtonChangesOnlyItsTarget_data()
{
    colourButtonRows();
}

void Form1Test::eachButtonChangesOnlyItsTarget()
{
    QFETCH(int, target);

    openSettings();
    const QList<quint32> before = colourTargets(Windows::get<Form2>());
    const QColor chosen(0x12, 0x34, 0x56);
    m_answerer->answerWith(chosen);
    settingsButton(colourButton(target))->click();

    QCOMPARE(m_answerer->opened, 1);
    const QList<quint32> after = colourTargets(Windows::get<Form2>());
    for (int i = 0; i < before.size(); ++i)
        QCOMPARE(after.at(i), i == target ? 0x563412u : before.at(i));
    QCOMPARE(Windows::get<Form1>()->commonDialog1()->Color(), 0x563412u);
    QVERIFY(Windows::get<Form1>()->isVisible());
}

void Form1Test::cancelChangesNothing_data()
{
    colourButtonRows();
}

void Form1Test::cancelChangesNothing()
{
    QFETCH(int, target);

    openSettings();
    const QList<quint32> before = colourTargets(Windows::get<Form2>());
    m_answerer->answerWith(QColor());
    settingsButton(colourButton(target))->click();

    QCOMPARE(m_answerer->opened, 1);
    QCOMPARE(colourTargets(Windows::get<Form2>()), before);
    QCOMPARE(Windows::get<Form1>()->commonDialog1()->Color(), 0u);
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
    settingsButton("Command1")->click();
    QCOMPARE(m_answerer->openedOn, QColor(Qt::black));

    // Not the date text's own colour: the last colour confirmed, whatever button it came from.
    m_answerer->answerWith(QColor());
    settingsButton("Command5")->click();
    QCOMPARE(m_answerer->openedOn, Red);

    // A cancel leaves the picker's colour as it was.
    settingsButton("Command3")->click();
    QCOMPARE(m_answerer->openedOn, Red);
    QCOMPARE(m_answerer->opened, 3);
}

void Form1Test::reopenedSettingsStartFromBlack()
{
    openSettings();
    m_answerer->answerWith(Red);
    settingsButton("Command1")->click();
    settingsButton("Command4")->click();
    QVERIFY(!Windows::isLoaded<Form1>());

    openSettings();
    settingsButton("Command2")->click();
    QCOMPARE(m_answerer->openedOn, QColor(Qt::black));
}

void Form1Test::closingButtonUnloads()
{
    QPointer<Form1> settings = openSettings();
    QSignalSpy ended(&Windows::instance(), &Windows::noWindowLoaded);
    settingsButton("Command4")->click();
    QVERIFY(!Windows::isLoaded<Form1>());
    QVERIFY(Windows::isLoaded<Form2>());
    QVERIFY(Windows::get<Form2>()->isVisible());
    QCOMPARE(ended.count(), 0);
    QTRY_VERIFY(settings.isNull());
}

void Form1Test::pickingWhileTheClockIsClosedBringsItBack()
{
    openSettings();
    Windows::get<Form2>()->close();
    QVERIFY(!Windows::isLoaded<Form2>());
    QSignalSpy ended(&Windows::instance(), &Windows::noWindowLoaded);

    m_answerer->answerWith(Red);
    settingsButton("Command3")->click();

    QVERIFY(Windows::isLoaded<Form2>());
    Form2 *clock = Windows::get<Form2>();
    QVERIFY(clock->isVisible());
    QCOMPARE(clock->label2()->backColor(), 0x0000ffu);
    QCOMPARE(clock->label1()->text(), u"3月5日(火)"_s);
    QCOMPARE(ended.count(), 0);
}

void Form1Test::clockKeepsTickingWhileTheDialogIsOpen()
{
    openSettings();
    Form2 *clock = Windows::get<Form2>();
    QCOMPARE(clock->label2()->text(), u"9:07"_s);
    m_clock->set(QDateTime(QDate(2024, 3, 5), QTime(9, 8, 0)));
    // The dialog stays open until Timer1 has shown the new minute.
    m_answerer->answerWith(QColor(), [clock] { return clock->label2()->text() == u"9:08"_s; });
    settingsButton("Command1")->click();
    QCOMPARE(clock->label2()->text(), u"9:08"_s);
}

void Form1Test::dialogIsJapaneseAndModalToSettingsOnly()
{
    openSettings();
    m_answerer->answerWith(QColor());
    settingsButton("Command1")->click();
    QCOMPARE(m_answerer->title, u"色を選択"_s);
    QCOMPARE(m_answerer->modality, Qt::WindowModal);
}

void Form1Test::windowsUnloadedWhileTheDialogIsOpen_data()
{
    QTest::addColumn<bool>("unloadSettings");
    QTest::addColumn<bool>("closeClock");
    QTest::addColumn<QColor>("answer");

    QTest::newRow("settings unloaded, the dialog goes with it") << true << false << QColor();
    QTest::newRow("settings unloaded, then OK in the same moment") << true << false << Red;
    QTest::newRow("clock closed, then OK") << false << true << Red;
    QTest::newRow("clock closed, then Cancel") << false << true << QColor();
    QTest::newRow("both closed") << true << true << QColor();
}

void Form1Test::windowsUnloadedWhileTheDialogIsOpen()
{
    QFETCH(bool, unloadSettings);
    QFETCH(bool, closeClock);
    QFETCH(QColor, answer);

    QPointer<Form1> settings = openSettings();
    QPointer<Form2> clock = Windows::get<Form2>();
    const QList<quint32> defaults = colourTargets(clock);
    QSignalSpy ended(&Windows::instance(), &Windows::noWindowLoaded);
    // Inside the dialog's own event loop; whatever is unloaded is deleted there too.
    m_answerer->setMeanwhile([&] {
        if (closeClock)
            clock->Unload();
        if (unloadSettings)
            settings->Unload();
        // With the settings window gone only an answer in the same moment can reach the
        // dialog; otherwise it goes with its window.
        return !unloadSettings || answer.isValid();
    });
    m_answerer->answerWith(answer);
    settingsButton("Command3")->click();

    QCOMPARE(m_answerer->opened, 1);
    QTRY_VERIFY(!unloadSettings || settings.isNull());
    QTRY_VERIFY(!closeClock || clock.isNull());
    QCOMPARE(Windows::isLoaded<Form1>(), !unloadSettings);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QCOMPARE(ended.count(), unloadSettings && closeClock ? 1 : 0);
    // A colour reaches the clock only from a settings window that is still loaded: a
    // closed clock comes back with it, and is not loaded again for nothing.
    const bool applied = !unloadSettings && answer.isValid();
    QCOMPARE(Windows::isLoaded<Form2>(), !closeClock || applied);
    if (Windows::isLoaded<Form2>()) {
        QList<quint32> expected = defaults;
        if (applied)
            expected[2] = 0x0000ffu;
        QCOMPARE(colourTargets(Windows::get<Form2>()), expected);
        QVERIFY(Windows::get<Form2>()->isVisible());
    }
}

int main(int argc, char **argv)
{
    Application app(argc, argv);
    Form1Test test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_form1.moc"
