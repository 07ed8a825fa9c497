#include "app/application.h"
#include "app/windows.h"
#include "clock/form2.h"
#include "clock/panellabel.h"
#include "testsupport.h"

#include <QFileInfo>
#include <QTimeZone>
#include <QtTest>

#include <time.h>

using namespace Qt::StringLiterals;

// What the clock shows across daylight-saving changes, in two zones that have them. Each row
// sets the system's zone itself: a zone that cannot be set fails the row rather than being
// passed over. The faked clock gives instants in UTC: reading them in local time is the
// program's own work.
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
    void cleanup();

    void daylightSaving_data();
    void daylightSaving();

private:
    QByteArray m_zoneBefore = qgetenv("TZ");
    bool m_zoneWasSet = qEnvironmentVariableIsSet("TZ");
};

void ClockChangesTest::cleanup()
{
    Windows::unloadAll();
    if (m_zoneWasSet)
        qputenv("TZ", m_zoneBefore);
    else
        qunsetenv("TZ");
    tzset();
}

void ClockChangesTest::daylightSaving_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDateTime>("instant");
    QTest::addColumn<QString>("time");

    const QByteArray berlin = "Europe/Berlin";
    QTest::newRow("Berlin, last minute of winter time")
            << berlin << utc(2024, 3, 31, 0, 59) << u"1:59"_s;
    QTest::newRow("Berlin, spring forward") << berlin << utc(2024, 3, 31, 1, 0) << u"3:00"_s;
    QTest::newRow("Berlin, last minute of summer time")
            << berlin << utc(2024, 10, 27, 0, 59) << u"2:59"_s;
    QTest::newRow("Berlin, fall back") << berlin << utc(2024, 10, 27, 1, 0) << u"2:00"_s;

    const QByteArray newYork = "America/New_York";
    QTest::newRow("New York, last minute of standard time")
            << newYork << utc(2024, 3, 10, 6, 59) << u"1:59"_s;
    QTest::newRow("New York, spring forward") << newYork << utc(2024, 3, 10, 7, 0) << u"3:00"_s;
    QTest::newRow("New York, last minute of daylight time")
            << newYork << utc(2024, 11, 3, 5, 59) << u"1:59"_s;
    QTest::newRow("New York, fall back") << newYork << utc(2024, 11, 3, 6, 0) << u"1:00"_s;
}

void ClockChangesTest::daylightSaving()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDateTime, instant);
    QFETCH(QString, time);

    // The zone as a user sets it; without its tzdata the C library would quietly use UTC.
    const QString zoneFile = u"/usr/share/zoneinfo/"_s + QString::fromLatin1(zone);
    QVERIFY2(QFileInfo::exists(zoneFile), qPrintable(zoneFile + u" is missing (tzdata)"_s));
    qputenv("TZ", zone);
    tzset();
    QCOMPARE(QTimeZone::systemTimeZoneId(), zone);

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
