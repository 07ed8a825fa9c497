/*
 * Formats dates and times from a pattern in one pass. The pass tracks how far it is past the last
 * hour token, which decides whether an m run means minutes or the month. For each ':' it asks
 * timeSeparator for the locale's own separator, read off the short time format.
 */
#include "formatdatetime.h"

namespace {

bool isHourLetter(QChar c)
{
    return c == u'h' || c == u'H';
}

} // namespace

QString timeSeparator(const QLocale &locale)
{
    const QString format = locale.timeFormat(QLocale::ShortFormat);
    // Skips to the first hour letter and past its run; the separator is whatever stands from there
    // to the next m. For example, "HH.mm" gives ".", and "H'h'mm" gives "h" once the quotes are
    // removed.
    qsizetype from = 0;
    while (from < format.size() && !isHourLetter(format.at(from)))
        ++from;
    while (from < format.size() && isHourLetter(format.at(from)))
        ++from;
    const qsizetype minute = format.indexOf(u'm', from);
    // With no hour letter, or no m after it, the separator is ":".
    if (from == format.size() || minute < 0)
        return QStringLiteral(":");
    QString separator = format.mid(from, minute - from);
    separator.remove(u'\'');
    return separator.isEmpty() ? QStringLiteral(":") : separator;
}

QString FormatDateTime(const QDateTime &dateTime, const QString &pattern, int firstDayOfWeek,
                       int firstWeekOfYear, const QLocale &locale)
{
    Q_UNUSED(firstDayOfWeek);
    Q_UNUSED(firstWeekOfYear);

    const QDate date = dateTime.date();
    const QTime time = dateTime.time();

    // How far the scan is from the last hour token: an m run reads as minutes only
    // directly after it, or after it and one time separator.
    enum class AfterHour { No, Directly, AfterSeparator };
    AfterHour afterHour = AfterHour::No;

    QString out;
    out.reserve(pattern.size() * 2);
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern.at(i);
        if (c == u'm') {
            qsizetype run = 1;
            // A run is capped at two, so "mmm" reads as "mm" followed by "m".
            while (i + run < pattern.size() && pattern.at(i + run) == u'm' && run < 2)
                ++run;
            // For a pattern "h:mm" at 9:05, the m run follows "h" and one separator, giving
            // "9:05". In "m/d" on 3 March it gives "3/3".
            const int value = afterHour == AfterHour::No ? date.month() : time.minute();
            out += run == 2 ? QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'))
                            : QString::number(value);
            i += run;
            afterHour = AfterHour::No;
        } else if (c == u'h') {
            // The hour is the 24-hour value with no padding, and each h is a token of its own, so
            // "hh" prints the hour twice.
            out += QString::number(time.hour());
            ++i;
            afterHour = AfterHour::Directly;
        } else if (c == u':') {
            out += timeSeparator(locale);
            ++i;
            // A second separator, or one not right after an hour, ends the link to the hour.
            afterHour
                    = afterHour == AfterHour::Directly ? AfterHour::AfterSeparator : AfterHour::No;
        } else if (c == u'd') {
            out += QString::number(date.day());
            ++i;
            afterHour = AfterHour::No;
        } else if (pattern.mid(i, 3) == QLatin1String("aaa")) {
            out += locale.dayName(date.dayOfWeek(), QLocale::ShortFormat);
            i += 3;
            afterHour = AfterHour::No;
        } else {
            out += c;
            ++i;
            afterHour = AfterHour::No;
        }
    }
    return out;
}
