#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

// Formats a local date-time with a pattern made of the tokens m, mm, d, aaa, h and ':'.
// An m run right after an hour token (a time separator may stand between) means minutes,
// otherwise the month. Every other character is copied unchanged.
// firstDayOfWeek and firstWeekOfYear are part of the call's contract; the tokens
// supported here do not depend on them.
QString FormatDateTime(const QDateTime &dateTime, const QString &pattern, int firstDayOfWeek,
                       int firstWeekOfYear, const QLocale &locale = QLocale());

// The locale's time separator, read off its short time format ("H:mm" gives ":").
QString timeSeparator(const QLocale &locale);
