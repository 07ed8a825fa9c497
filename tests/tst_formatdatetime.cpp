/*
 * Tests the date and time texts against a FixedClock and a chosen default locale. DateText and
 * TimeText are checked against hand-written Japanese, English and Finnish strings. FormatDateTime
 * is checked against every minute of 2024, built another way, and against patterns that decide
 * when "m" is minutes rather than month. init makes Japanese the default before each test and
 * cleanup restores the system locale, so a test's own setDefault lasts only for its row.
 */
#include "clock/datetimetexts.h"
#include "clock/formatdatetime.h"
#include "testsupport.h"

#include <QTimeZone>
#include <QtTest>

using namespace Qt::StringLiterals;

class FormatDateTimeTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan)); }
    void cleanup() { QLocale::setDefault(QLocale::system()); }

    void japaneseTexts_data();
    void japaneseTexts();
    void everyMinuteOf2024();
    void otherLocales_data();
    void otherLocales();
    void mReadsAsMinutesOnlyRightAfterAnHour_data();
    void mReadsAsMinutesOnlyRightAfterAnHour();
    void eachTextTakesItsOwnReading();
};

void FormatDateTimeTest::japaneseTexts_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");

    QTest::newRow("single digits unpadded, minutes padded")
            << QDateTime(QDate(2024, 3, 5), QTime(9, 7, 42)) << u"3月5日(火)"_s << "9:07";
    QTest::newRow("midnight on new year's day")
            << QDateTime(QDate(2023, 1, 1), QTime(0, 0, 0)) << u"1月1日(日)"_s << "0:00";
    QTest::newRow("last second of the year")
            << QDateTime(QDate(2022, 12, 31), QTime(23, 59, 59)) << u"12月31日(土)"_s << "23:59";
    QTest::newRow("leap day at half past noon")
            << QDateTime(QDate(2024, 2, 29), QTime(12, 30, 0)) << u"2月29日(木)"_s << "12:30";
    QTest::newRow("minutes below ten")
            << QDateTime(QDate(2024, 10, 15), QTime(9, 5, 0)) << u"10月15日(火)"_s << "9:05";
}

void FormatDateTimeTest::japaneseTexts()
{
    QFETCH(QDateTime, now);
    QFETCH(QString, date);
    QFETCH(QString, time);

    FixedClock clock(now);
    QCOMPARE(DateText(), date);
    // DateText reads the clock on its own, while TimeText formats the reading it is handed, here
    // the same fixed instant.
    QCOMPARE(TimeText(CurrentTime::now()), time);
}

void FormatDateTimeTest::everyMinuteOf2024()
{
    // Computed another way: fixed weekday kanji and printf-style numbers.
    const QString weekdays = u"月火水木金土日"_s;
    const QDateTime start(QDate(2024, 1, 1), QTime(0, 0), QTimeZone::utc());
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    const QString datePattern = u"m月d日(aaa)"_s;
    // 366 days because 2024 is a leap year, so the loop ends at 23:59 on 31 December after 527040
    // minutes.
    for (qint64 minute = 0; minute < 366 * 24 * 60; ++minute) {
        // Adding minute % 60 seconds gives each minute a different second, which both texts must
        // drop. For example, minute 61 is 01:01:01 and is expected as "1:01".
        const QDateTime now = start.addSecs(minute * 60 + minute % 60);
        const QDate d = now.date();
        // QDate::dayOfWeek runs from 1 for Monday to 7 for Sunday, so subtracting one indexes the
        // kanji string from 月. Month and day use no padding.
        const QString date = QString::asprintf("%d", d.month()) + u'月' + QString::number(d.day())
                + u'日' + u'(' + weekdays.at(d.dayOfWeek() - 1) + u')';
        const QString time = QString::asprintf("%d:%02d", now.time().hour(), now.time().minute());
        const QString gotDate = FormatDateTime(now, datePattern, 1, 1, japanese);
        const QString gotTime = FormatDateTime(now, QStringLiteral("h:mm"), 1, 1, japanese);
        if (gotDate != date || gotTime != time)
            QFAIL(qPrintable(now.toString(Qt::ISODate) + ": got " + gotDate + ' ' + gotTime
                             + ", expected " + date + ' ' + time));
        // The bounds follow from the unpadded fields: "1月1日(月)" has 7 characters and "12月31日(火)"
        // has 9. Likewise "0:00" has 4 and "23:59" has 5.
        QVERIFY(gotDate.size() >= 7 && gotDate.size() <= 9);
        QVERIFY(gotTime.size() == 4 || gotTime.size() == 5);
    }
}

void FormatDateTimeTest::otherLocales_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");

    QTest::newRow("English weekday, colon")
            << QLocale(QLocale::English, QLocale::UnitedStates) << u"3月5日(Tue)"_s << "9:07";
    QTest::newRow("Finnish weekday, full stop as separator")
            << QLocale(QLocale::Finnish, QLocale::Finland) << u"3月5日(ti)"_s << "9.07";
}

void FormatDateTimeTest::otherLocales()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, date);
    QFETCH(QString, time);

    // Overrides the Japanese default set by init. The expected texts keep 月 and 日 but take the
    // weekday name and the time separator from this locale, such as "ti" and "." for Finnish.
    QLocale::setDefault(locale);
    FixedClock clock(QDateTime(QDate(2024, 3, 5), QTime(9, 7, 42)));
    QCOMPARE(DateText(), date);
    QCOMPARE(TimeText(CurrentTime::now()), time);
}

void FormatDateTimeTest::mReadsAsMinutesOnlyRightAfterAnHour_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("expected");

    // 2024-03-05 09:07
    QTest::newRow("month at the start") << "m"
                                        << "3";
    // Right after h, even a doubled m reads as padded minutes, giving "907".
    QTest::newRow("minutes right after the hour") << "hmm"
                                                  << "907";
    QTest::newRow("minutes after hour and separator") << "h:mm"
                                                      << "9:07";
    QTest::newRow("single m after hour is unpadded minutes") << "h:m"
                                                             << "9:7";
    // Two separators break the link to the hour, so m falls back to the month, 3.
    QTest::newRow("month after two separators") << "h::m"
                                                << "9::3";
    QTest::newRow("month after a literal") << "h m"
                                           << "9 3";
    QTest::newRow("month after the day") << "dm"
                                         << "53";
    // A lone "a" is copied as it stands, unlike the "aaa" that becomes the weekday in the date
    // pattern.
    QTest::newRow("literals copied") << u"(月日) a"_s << u"(月日) a"_s;
}

void FormatDateTimeTest::mReadsAsMinutesOnlyRightAfterAnHour()
{
    QFETCH(QString, pattern);
    QFETCH(QString, expected);

    const QDateTime now(QDate(2024, 3, 5), QTime(9, 7, 42));
    QCOMPARE(FormatDateTime(now, pattern, 1, 1, QLocale(QLocale::Japanese, QLocale::Japan)),
             expected);
}

void FormatDateTimeTest::eachTextTakesItsOwnReading()
{
    int readings = 0;
    // Each call of this source counts one reading of the clock, which lets the test see how often
    // each text asks for the time.
    CurrentTime::setSource([&readings] {
        ++readings;
        return QDateTime(QDate(2024, 3, 5), QTime(9, 7));
    });
    // The system clock again, however the test ends.
    const auto restore = qScopeGuard([] { CurrentTime::setSource({}); });
    DateText();
    QCOMPARE(readings, 1);
    // The time text is of the reading it is given, and makes none of its own.
    QCOMPARE(TimeText(QDateTime(QDate(2024, 3, 5), QTime(10, 30))), u"10:30"_s);
    QCOMPARE(readings, 1);
}

QTEST_GUILESS_MAIN(FormatDateTimeTest)
#include "tst_formatdatetime.moc"
