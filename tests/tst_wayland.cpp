#include "app/application.h"
#include "app/windows.h"
#include "clock/form2.h"
#include "clock/panellabel.h"
#include "settings/form1.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// Runs as a client of a real Wayland compositor (see wayland.sh). The compositor has no seat
// to drive, so the frame press goes in through Qt's own test hooks (QTest on the QWindow,
// which feeds QWindowSystemInterface as the Wayland plugin does).
class WaylandTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { Windows::unloadAll(); }

    void clockIsAWaylandToplevel();
    void framePressOpensSettings();
};

void WaylandTest::clockIsAWaylandToplevel()
{
    QCOMPARE(QGuiApplication::platformName(), u"wayland"_s);
    QCOMPARE(QGuiApplication::desktopFileName(), u"org.varnelo.Varnelo"_s);
    Form2 *clock = Windows::get<Form2>();
    clock->Show();
    // Exposed only once the compositor has configured the surface.
    QVERIFY(QTest::qWaitForWindowExposed(clock));
    QCOMPARE(clock->windowHandle()->title(), u"Varnelo"_s);
    QCOMPARE(clock->size(), QSize(89, 61));
    // A Wayland compositor maximises any window it may resize: the clock has one size.
    QCOMPARE(clock->minimumSize(), QSize(89, 61));
    QCOMPARE(clock->maximumSize(), QSize(89, 61));
}

void WaylandTest::framePressOpensSettings()
{
    Form2 *clock = Windows::get<Form2>();
    clock->Show();
    QVERIFY(QTest::qWaitForWindowExposed(clock));

    QTest::mouseClick(clock->windowHandle(), Qt::LeftButton, {},
                      clock->label2()->geometry().center());
    QVERIFY(!Windows::isLoaded<Form1>());
    QTest::mouseClick(clock->windowHandle(), Qt::LeftButton, {}, QPoint(2, 2));
    QVERIFY(Windows::isLoaded<Form1>());
    Form1 *settings = Windows::get<Form1>();
    QVERIFY(QTest::qWaitForWindowExposed(settings));
    QCOMPARE(settings->windowHandle()->title(), u"設定"_s);
}

int main(int argc, char **argv)
{
    Application app(argc, argv);
    WaylandTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_wayland.moc"
