#include "datetimetexts.h"

#include "formatdatetime.h"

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

void CurrentTime::setSource(Source newSource)
{
    source() = std::move(newSource);
}

QString DateText()
{
    return FormatDateTime(CurrentTime::now(), QStringLiteral(u"m月d日(aaa)"), FirstDayOfWeek,
                          FirstWeekOfYear);
}

QString TimeText(const QDateTime &now)
{
    return FormatDateTime(now, QStringLiteral("h:mm"), FirstDayOfWeek, FirstWeekOfYear);
}
