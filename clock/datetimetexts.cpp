#include "datetimetexts.h"

#include "formatdatetime.h"

#include <QLocale>

#include <cerrno>
#include <ctime>

namespace {

// Passed on every call as the formatter's contract asks: Sunday first, the week
// holding 1 January first.
constexpr int FirstDayOfWeek = 1;
constexpr int FirstWeekOfYear = 1;

CurrentTime::Source &source()
{
    static CurrentTime::Source current;
    return current;
}

CurrentTime::Sleeper &sleeper()
{
    static CurrentTime::Sleeper current;
    return current;
}

// Never longer than this, whatever happens to the wall clock meanwhile.
constexpr qint64 LongestSleep = 20;

} // namespace

QDateTime CurrentTime::now()
{
    // Whatever the source gives, an instant in any zone included, is read in local time.
    return (source() ? source()() : QDateTime::currentDateTime()).toLocalTime();
}

qint64 CurrentTime::msecsSinceEpoch()
{
    return source() ? source()().toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch();
}

void CurrentTime::sleepUntil(qint64 msecsSinceEpoch)
{
    if (source()) {
        if (sleeper())
            sleeper()(msecsSinceEpoch);
        return;
    }
    // Measured in nanoseconds on the wall clock and slept on the monotonic one: a step of the
    // wall clock meanwhile cannot stretch the wait.
    timespec wall;
    clock_gettime(CLOCK_REALTIME, &wall);
    const qint64 left
            = msecsSinceEpoch * 1000000 - (qint64(wall.tv_sec) * 1000000000 + wall.tv_nsec);
    if (left <= 0 || left > LongestSleep * 1000000)
        return;
    timespec wait{time_t(left / 1000000000), long(left % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &wait, &wait) == EINTR) { }
}

void CurrentTime::setSource(Source newSource, Sleeper newSleeper)
{
    source() = std::move(newSource);
    sleeper() = std::move(newSleeper);
}

QString DateText()
{
    return FormatDateTime(CurrentTime::now(), QStringLiteral(u"m月d日(aaa)"), FirstDayOfWeek,
                          FirstWeekOfYear);
}

QString TimeText()
{
    // Called every second, while the text changes once a minute: the last one is kept and
    // given again for the same minute under the same locale, which costs a clock reading
    // and no formatting.
    static int lastMinuteOfDay = -1;
    static QLocale lastLocale;
    static QString last;
    const QDateTime now = CurrentTime::now();
    const QTime time = now.time();
    const int minuteOfDay = time.hour() * 60 + time.minute();
    const QLocale locale;
    if (minuteOfDay != lastMinuteOfDay || locale != lastLocale) {
        last = FormatDateTime(now, QStringLiteral("h:mm"), FirstDayOfWeek, FirstWeekOfYear);
        lastMinuteOfDay = minuteOfDay;
        lastLocale = locale;
    }
    return last;
}
