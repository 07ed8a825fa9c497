#include "app/application.h"
#include "app/windows.h"
#include "clock/form2.h"
#include "clock/panellabel.h"
#include "testsupport.h"

#include <QTimeZone>
#include <QtTest>

using namespace Qt::StringLiterals;

// What the clock shows across daylight-saving changes in the zone the test runs in (TZ is
// set by the test's environment). The faked clock gives instants in UTC: reading them in
// local time is the program's own work.
namespace {

QDateTime utc(int year, int month, int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), QTimeZone::utc());
}

} // namespace

class ClockChangesTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { failOnUnexpectedWarnings(); }
    void cleanup() { Windows::unloadAll(); }

    void daylightSaving_data();
    void daylightSaving();
};

void ClockChangesTest::daylightSaving_data()
{
    QTest::addColumn<QDateTime>("instant");
    QTest::addColumn<QString>("time");

    const QByteArray zone = QTimeZone::systemTimeZoneId();
    if (zone == "Europe/Berlin") {
        QTest::newRow("Berlin, last minute of winter time") << utc(2024, 3, 31, 0, 59) << u"1:59"_s;
        QTest::newRow("Berlin, spring forward") << utc(2024, 3, 31, 1, 0) << u"3:00"_s;
        QTest::newRow("Berlin, last minute of summer time")
                << utc(2024, 10, 27, 0, 59) << u"2:59"_s;
        QTest::newRow("Berlin, fall back") << utc(2024, 10, 27, 1, 0) << u"2:00"_s;
    } else if (zone == "America/New_York") {
        QTest::newRow("New York, last minute of standard time")
                << utc(2024, 3, 10, 6, 59) << u"1:59"_s;
        QTest::newRow("New York, spring forward") << utc(2024, 3, 10, 7, 0) << u"3:00"_s;
        QTest::newRow("New York, last minute of daylight time")
                << utc(2024, 11, 3, 5, 59) << u"1:59"_s;
        QTest::newRow("New York, fall back") << utc(2024, 11, 3, 6, 0) << u"1:00"_s;
    } else {
        QSKIP("run with TZ=Europe/Berlin or TZ=America/New_York");
    }
}

void ClockChangesTest::daylightSaving()
{
    QFETCH(QDateTime, instant);
    QFETCH(QString, time);

    FixedClock clock(instant.addSecs(-120));
    Form2 *form = Windows::get<Form2>();
    clock.set(instant);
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
