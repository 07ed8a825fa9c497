#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

// The current local date-time. Tests replace the source so that no test has to wait
// for the real clock or change it.
namespace CurrentTime {
using Source = std::function<QDateTime()>;
QDateTime now();
// Milliseconds since the epoch of the same clock: where in its second the clock is, without
// the local-time conversion (and its look at the time zone) that now() makes.
qint64 msecsSinceEpoch();
// An empty source restores the system clock.
void setSource(Source source);
} // namespace CurrentTime

// Month, day and short weekday of now, for example 3月5日(火) under a Japanese locale.
QString DateText();
// Hours and minutes of a reading the caller has made, on the 24-hour clock, for example 9:07.
QString TimeText(const QDateTime &now);
