/*
 * Checks what the clock and settings windows offer through Qt's accessibility interfaces: names,
 * descriptions, roles, actions and name-change events. initTestCase installs a handler that counts
 * NameChanged events per object and switches the platform's accessibility on, once for the whole
 * run. Each test then starts with the clock fixed at 9:07:00 on 5 March 2024, a fresh colour
 * dialog answerer and the clock window shown; cleanup unloads every window before dropping those
 * helpers. main creates the program's own Application before the test runs, so the windows are
 * built as the program builds them.
 */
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

using namespace Qt::StringLiterals;

namespace {

// Name changes announced for each object, as a screen reader would hear them.
QHash<QObject *, int> nameChanges;

// Every other event type is ignored; the counts are keyed by object pointer and are cleared in
// init and again before the ticks are counted.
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
    void timeRepaintedAndAnnouncedOnlyWhenItChanges();
    void clockWindowsShowMenuActionOpensOneSettingsWindow();

private:
    std::unique_ptr<FixedClock> m_clock;
    std::unique_ptr<ColorDialogAnswerer> m_answerer;
};

void AccessibilityTest::initTestCase()
{
    // recordUpdate is called for each event that updateAccessibility receives, which is how name
    // changes get counted here.
    QAccessible::installUpdateHandler(recordUpdate);
    // What a screen reader's connection does: switch the platform's accessibility on, so
    // that widgets send their notifications.
    QPlatformAccessibility *platform
            = QGuiApplicationPrivate::platformIntegration()->accessibility();
    QVERIFY(platform);
    // Without an active platform, widgets send no accessibility updates, and every count below
    // would stay at zero.
    platform->setActive(true);
    QVERIFY(QAccessible::isActive());
}

void AccessibilityTest::init()
{
    failOnUnexpectedWarnings();
    nameChanges.clear();
    // The expected texts below are derived from this moment: the date panel's name and the time
    // panel's "9:07".
    m_clock = std::make_unique<FixedClock>(QDateTime(QDate(2024, 3, 5), QTime(9, 7, 0)));
    m_answerer = std::make_unique<ColorDialogAnswerer>();
    Windows::get<Form2>()->Show();
}

void AccessibilityTest::cleanup()
{
    Windows::unloadAll();
    m_answerer.reset();
    m_clock.reset();
}

void AccessibilityTest::windowsAndPanelsHaveNames()
{
    Form2 *clock = Windows::get<Form2>();
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(clock);
    QCOMPARE(window->text(QAccessible::Name), u"Varnelo"_s);

    QAccessibleInterface *date = QAccessible::queryAccessibleInterface(clock->label1());
    QCOMPARE(date->text(QAccessible::Name), u"3月5日(火)"_s);
    QCOMPARE(date->text(QAccessible::Description), u"日付"_s);
    QAccessibleInterface *time = QAccessible::queryAccessibleInterface(clock->label2());
    QCOMPARE(time->text(QAccessible::Name), u"9:07"_s);
    QCOMPARE(time->text(QAccessible::Description), u"時刻"_s);
    // Both panels are reachable from the window.
    QVERIFY(window->indexOfChild(date) >= 0);
    QVERIFY(window->indexOfChild(time) >= 0);

    // A left click at (2,2) on the clock window is what opens the settings window here, whose name
    // is checked next.
    QTest::mouseClick(clock, Qt::LeftButton, {}, QPoint(2, 2));
    QCOMPARE(QAccessible::queryAccessibleInterface(Windows::get<Form1>())->text(QAccessible::Name),
             u"設定"_s);
}

void AccessibilityTest::buttonsAreNamedAndPressable_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("space");
    // Each button gets two rows, one pressed through the accessibility action and one with Space
    // while it has focus.
    for (int row = 0; row < int(SettingsButtons.size()); ++row) {
        QTest::addRow("%s, accessibility action", SettingsButtons[row].name) << row << false;
        QTest::addRow("%s, Space", SettingsButtons[row].name) << row << true;
    }
}

void AccessibilityTest::buttonsAreNamedAndPressable()
{
    QFETCH(int, row);
    QFETCH(bool, space);
    const SettingsButton &expected = SettingsButtons[row];

    QTest::mouseClick(Windows::get<Form2>(), Qt::LeftButton, {}, QPoint(2, 2));
    Form1 *settings = Windows::get<Form1>();
    QPushButton *button = settingsButton(expected);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(button);
    QCOMPARE(iface->role(), QAccessible::Button);
    QCOMPARE(iface->text(QAccessible::Name), QString::fromUtf16(expected.caption));

    // Colour (1,2,3) comes back as 0x030201, red in the low byte: 1 + 2×256 + 3×65536.
    m_answerer->answerWith(QColor(1, 2, 3));
    QSignalSpy clicked(button, &QPushButton::clicked);
    if (space) {
        // Space goes to the focused widget of the active window, so the settings window must be
        // active before the focus is set.
        QVERIFY(QTest::qWaitForWindowActive(settings));
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, Qt::Key_Space);
    } else {
        // As a screen reader presses it; the press is animated and clicks a moment later.
        QAccessibleActionInterface *actions = iface->actionInterface();
        QVERIFY(actions);
        actions->doAction(QAccessibleActionInterface::pressAction());
    }
    // QTRY waits for the action's animated press, whose click arrives a moment after doAction
    // returns.
    QTRY_COMPARE(clicked.count(), 1);
    // A row with a negative target is one whose click leaves no settings window loaded; every
    // other row opens one colour dialog and stores its answer.
    if (expected.target < 0) {
        QVERIFY(!Windows::isLoaded<Form1>());
    } else {
        QCOMPARE(m_answerer->opened, 1);
        QCOMPARE(settings->commonDialog1()->Color(), 0x030201u);
    }
}

void AccessibilityTest::timeRepaintedAndAnnouncedOnlyWhenItChanges()
{
    struct PaintCounter : QObject
    {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            // Only Paint events on the time panel are counted, and false is returned so that each
            // one still paints.
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } painted;

    Form2 *clock = Windows::get<Form2>();
    QVERIFY(QTest::qWaitForWindowExposed(clock));
    // Flushing the first show's pending paints and name changes, then clearing the counts, keeps
    // them out of the tally of ticks.
    QCoreApplication::processEvents();
    nameChanges.clear();
    clock->label2()->installEventFilter(&painted);
    // Ten minutes of ticks from 9:07:00, each followed by whatever painting it caused.
    const QDateTime start(QDate(2024, 3, 5), QTime(9, 7, 0));
    // 600 one-second ticks run from 9:07:01 to 9:17:00; the minute changes at seconds 60, 120 and
    // so on up to 600, ten times, so ten repaints and ten name changes are expected on the time
    // panel and none on the date panel.
    for (int second = 1; second <= 600; ++second) {
        m_clock->set(start.addSecs(second));
        tick(clock);
        QCoreApplication::processEvents();
    }
    QCOMPARE(clock->label2()->text(), u"9:17"_s);
    QCOMPARE(painted.paints, 10);
    QCOMPARE(nameChanges.value(clock->label2()), 10);
    QCOMPARE(nameChanges.value(clock->label1()), 0);
}

void AccessibilityTest::clockWindowsShowMenuActionOpensOneSettingsWindow()
{
    Form2 *clock = Windows::get<Form2>();
    QVERIFY(QTest::qWaitForWindowActive(clock));
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(clock);
    // Otherwise the window is what Qt makes of any window.
    QWidget plain;
    // Compared with a plain QWidget's role: the clock window claims no role of its own.
    QCOMPARE(window->role(), QAccessible::queryAccessibleInterface(&plain)->role());
    QAccessibleActionInterface *actions = window->actionInterface();
    QVERIFY(actions);
    const QString showMenu = QAccessibleActionInterface::showMenuAction();
    QVERIFY2(actions->actionNames().contains(showMenu),
             qPrintable(actions->actionNames().join(u", ")));
    // The key bindings must be listed in exactly this order.
    QCOMPARE(actions->keyBindingsForAction(showMenu), (QStringList{u"Menu"_s, u"Shift+F10"_s}));
    // The panels offer no such action: a press on them opens nothing either.
    for (QWidget *panel :
         {static_cast<QWidget *>(clock->label1()), static_cast<QWidget *>(clock->label2())}) {
        QAccessibleActionInterface *panelActions
                = QAccessible::queryAccessibleInterface(panel)->actionInterface();
        QVERIFY(!panelActions || !panelActions->actionNames().contains(showMenu));
    }

    // As a screen reader invokes it, twice: one settings window, in front and active.
    actions->doAction(showMenu);
    QVERIFY(Windows::isLoaded<Form1>());
    Form1 *settings = Windows::get<Form1>();
    QVERIFY(QTest::qWaitForWindowActive(settings));
    clock->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(clock));
    actions->doAction(showMenu);
    QVERIFY(QTest::qWaitForWindowActive(settings));
    QCOMPARE(Windows::get<Form1>(), settings);
    QCOMPARE(settingsWindowCount(), 1);
}

int main(int argc, char **argv)
{
    Application app(argc, argv);
    AccessibilityTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_accessibility.moc"
