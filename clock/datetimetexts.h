#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

// The current local date-time. Tests replace the source so that no test has to wait
// for the real clock or change it.
namespace CurrentTime {
using Source = std::function<QDateTime()>;
// Waits until the clock reads the given milliseconds since the epoch.
using Sleeper = std::function<void(qint64 msecsSinceEpoch)>;
QDateTime now();
// Milliseconds since the epoch of the same clock: where in its second the clock is, without
// the local-time conversion (and its look at the time zone) that now() makes.
qint64 msecsSinceEpoch();
// Waits, at most a few milliseconds, until the clock reads msecsSinceEpoch: on the system clock
// to within the kernel's timer slack, on another source as its sleeper does (none: no wait).
void sleepUntil(qint64 msecsSinceEpoch);
// An empty source restores the system clock.
void setSource(Source source, Sleeper sleeper = {});
} // namespace CurrentTime

// Month, day and short weekday of now, for example 3月5日(火) under a Japanese locale.
QString DateText();
// Hours and minutes of now on the 24-hour clock, for example 9:07.
QString TimeText();
