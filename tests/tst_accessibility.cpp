#include "app/application.h"
#include "app/windows.h"
#include "clock/form2.h"
#include "clock/panellabel.h"
#include "settings/commondialog.h"
#include "settings/form1.h"
#include "testsupport.h"

#include <QAccessible>
#include <QPushButton>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>
#include <QtTest>

namespace {

// Name changes announced for each object, as a screen reader would hear them.
QHash<QObject *, int> nameChanges;

void recordUpdate(QAccessibleEvent *event)
{
    if (event->type() == QAccessible::NameChanged)
        ++nameChanges[event->object()];
}

} // namespace

class AccessibilityTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void windowsAndPanelsHaveNames();
    void buttonsAreNamedAndPressable_data();
    void buttonsAreNamedAndPressable();
    void timeAnnouncedOnlyWhenItChanges();
    void spaceWorksEveryButton_data();
    void spaceWorksEveryButton();

private:
    std::unique_ptr<FixedClock> m_clock;
    std::unique_ptr<ColorDialogAnswerer> m_answerer;
};

void AccessibilityTest::initTestCase()
{
    QAccessible::installUpdateHandler(recordUpdate);
    // What a screen reader's connection does: switch the platform's accessibility on, so
    // that widgets send their notifications.
    QPlatformAccessibility *platform
            = QGuiApplicationPrivate::platformIntegration()->accessibility();
    QVERIFY(platform);
    platform->setActive(true);
    QVERIFY(QAccessible::isActive());
}

void AccessibilityTest::init()
{
    nameChanges.clear();
    m_clock = std::make_unique<FixedClock>(QDateTime(QDate(2024, 3, 5), QTime(9, 7, 0)));
    m_answerer = std::make_unique<ColorDialogAnswerer>();
    Windows::form2()->Show();
}

void AccessibilityTest::cleanup()
{
    Windows::unloadAll();
    m_answerer.reset();
    m_clock.reset();
}

void AccessibilityTest::windowsAndPanelsHaveNames()
{
    Form2 *clock = Windows::form2();
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(clock);
    QCOMPARE(window->text(QAccessible::Name), u"Varnelo"_qs);

    QAccessibleInterface *date = QAccessible::queryAccessibleInterface(clock->label1());
    QCOMPARE(date->text(QAccessible::Name), u"3月5日(火)"_qs);
    QCOMPARE(date->text(QAccessible::Description), u"日付"_qs);
    QAccessibleInterface *time = QAccessible::queryAccessibleInterface(clock->label2());
    QCOMPARE(time->text(QAccessible::Name), u"9:07"_qs);
    QCOMPARE(time->text(QAccessible::Description), u"時刻"_qs);
    // Both panels are reachable from the window.
    QVERIFY(window->indexOfChild(date) >= 0);
    QVERIFY(window->indexOfChild(time) >= 0);

    QTest::mouseClick(clock, Qt::LeftButton, {}, QPoint(2, 2));
    QCOMPARE(QAccessible::queryAccessibleInterface(Windows::form1())->text(QAccessible::Name),
             u"設定"_qs);
}

void AccessibilityTest::buttonsAreNamedAndPressable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::newRow("Command1") << "Command1" << u"外フレーム色"_qs;
    QTest::newRow("Command2") << "Command2" << u"日付文字盤色"_qs;
    QTest::newRow("Command3") << "Command3" << u"時間文字盤色"_qs;
    QTest::newRow("Command5") << "Command5" << u"日付文字色"_qs;
    QTest::newRow("Command6") << "Command6" << u"時間文字色"_qs;
    QTest::newRow("Command4") << "Command4" << u"設定の終了"_qs;
}

void AccessibilityTest::buttonsAreNamedAndPressable()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);

    QTest::mouseClick(Windows::form2(), Qt::LeftButton, {}, QPoint(2, 2));
    auto *button = Windows::form1()->findChild<QPushButton *>(name);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(button);
    QCOMPARE(iface->role(), QAccessible::Button);
    QCOMPARE(iface->text(QAccessible::Name), caption);

    // Pressed through the accessibility action, as a screen reader does.
    m_answerer->answerWith(QColor());
    QSignalSpy clicked(button, &QPushButton::clicked);
    QAccessibleActionInterface *actions = iface->actionInterface();
    QVERIFY(actions);
    actions->doAction(QAccessibleActionInterface::pressAction());
    // The press is animated: it clicks a moment later.
    QTRY_COMPARE(clicked.count(), 1);
    if (name == u"Command4"_qs)
        QVERIFY(!Windows::isForm1Loaded());
    else
        QCOMPARE(m_answerer->opened, 1);
}

void AccessibilityTest::timeAnnouncedOnlyWhenItChanges()
{
    Form2 *clock = Windows::form2();
    nameChanges.clear();
    for (int second = 1; second < 60; ++second) {
        m_clock->set(QDateTime(QDate(2024, 3, 5), QTime(9, 7, second)));
        tick(clock);
    }
    QCOMPARE(nameChanges.value(clock->label2()), 0);

    m_clock->set(QDateTime(QDate(2024, 3, 5), QTime(9, 8, 0)));
    tick(clock);
    tick(clock);
    QCOMPARE(nameChanges.value(clock->label2()), 1);
    QCOMPARE(nameChanges.value(clock->label1()), 0);
}

void AccessibilityTest::spaceWorksEveryButton_data()
{
    buttonsAreNamedAndPressable_data();
}

void AccessibilityTest::spaceWorksEveryButton()
{
    QFETCH(QString, name);

    QTest::mouseClick(Windows::form2(), Qt::LeftButton, {}, QPoint(2, 2));
    Form1 *settings = Windows::form1();
    QVERIFY(QTest::qWaitForWindowActive(settings));
    auto *button = settings->findChild<QPushButton *>(name);
    button->setFocus(Qt::TabFocusReason);
    m_answerer->answerWith(QColor(1, 2, 3));
    QTest::keyClick(button, Qt::Key_Space);
    if (name == u"Command4"_qs) {
        QVERIFY(!Windows::isForm1Loaded());
    } else {
        QCOMPARE(m_answerer->opened, 1);
        QCOMPARE(settings->commonDialog1()->Color(), 0x030201u);
    }
}

int main(int argc, char **argv)
{
    Application app(argc, argv);
    AccessibilityTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_accessibility.moc"
