#include "app/application.h"
#include "app/windows.h"
#include "clock/form2.h"
#include "clock/panellabel.h"
#include "testsupport.h"

#include <QtTest>

// What the clock shows when the system clock jumps, and across daylight-saving changes in
// the zone the test runs in (TZ is set by the test's environment).
namespace {

QDateTime utc(int year, int month, int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

} // namespace

class ClockChangesTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { Windows::unloadAll(); }

    void jumps_data();
    void jumps();
    void daylightSaving_data();
    void daylightSaving();
};

void ClockChangesTest::jumps_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("time");

    // From Tuesday 5 March 2024, 12:30:20 local time.
    QTest::newRow("back an hour") << qint64(-3600) << u"11:30"_qs;
    QTest::newRow("back a day") << qint64(-86400) << u"12:30"_qs;
    QTest::newRow("forward a day, as after a suspend") << qint64(86400) << u"12:30"_qs;
    QTest::newRow("forward past midnight") << qint64(12 * 3600) << u"0:30"_qs;
    QTest::newRow("back across midnight") << qint64(-13 * 3600) << u"23:30"_qs;
}

void ClockChangesTest::jumps()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, time);

    const QDateTime loaded(QDate(2024, 3, 5), QTime(12, 30, 20));
    FixedClock clock(loaded);
    Form2 *form = Windows::form2();
    clock.set(loaded.addSecs(seconds));
    tick(form);
    QCOMPARE(form->label2()->text(), time);
    // The date stays the one of the moment the window was loaded.
    QCOMPARE(form->label1()->text(), u"3月5日(火)"_qs);
}

void ClockChangesTest::daylightSaving_data()
{
    QTest::addColumn<QDateTime>("instant");
    QTest::addColumn<QString>("time");

    const QByteArray zone = QTimeZone::systemTimeZoneId();
    if (zone == "Europe/Berlin") {
        QTest::newRow("Berlin, last minute of winter time")
                << utc(2024, 3, 31, 0, 59) << u"1:59"_qs;
        QTest::newRow("Berlin, spring forward") << utc(2024, 3, 31, 1, 0) << u"3:00"_qs;
        QTest::newRow("Berlin, last minute of summer time")
                << utc(2024, 10, 27, 0, 59) << u"2:59"_qs;
        QTest::newRow("Berlin, fall back") << utc(2024, 10, 27, 1, 0) << u"2:00"_qs;
    } else if (zone == "America/New_York") {
        QTest::newRow("New York, last minute of standard time")
                << utc(2024, 3, 10, 6, 59) << u"1:59"_qs;
        QTest::newRow("New York, spring forward") << utc(2024, 3, 10, 7, 0) << u"3:00"_qs;
        QTest::newRow("New York, last minute of daylight time")
                << utc(2024, 11, 3, 5, 59) << u"1:59"_qs;
        QTest::newRow("New York, fall back") << utc(2024, 11, 3, 6, 0) << u"1:00"_qs;
    } else {
        QSKIP("run with TZ=Europe/Berlin or TZ=America/New_York");
    }
}

void ClockChangesTest::daylightSaving()
{
    QFETCH(QDateTime, instant);
    QFETCH(QString, time);

    // The system clock gives local time, as QDateTime::currentDateTime() does.
    FixedClock clock(instant.addSecs(-120).toLocalTime());
    Form2 *form = Windows::form2();
    clock.set(instant.toLocalTime());
    tick(form);
    QCOMPARE(form->label2()->text(), time);
}

int main(int argc, char **argv)
{
    Application app(argc, argv);
    ClockChangesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_clockchanges.moc"
