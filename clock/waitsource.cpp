#include "waitsource.h"

#include "datetimetexts.h"

#include <QTimer>

WaitSource::WaitSource(QObject *parent)
    : SecondSource(parent)
    , m_timer(new QTimer(this))
{
    m_timer->setObjectName(QStringLiteral("wait"));
    m_timer->setSingleShot(true);
    // A coarse timer (Qt's default) shifts its deadline to align with other timers and then
    // wakes the program early now and then for nothing.
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, [this] {
        restart();
        emit expired(1);
    });
}

bool WaitSource::arm(int intervalMs, QString *why)
{
    Q_UNUSED(why);
    m_interval = qMax(1, intervalMs);
    restart();
    return true;
}

void WaitSource::disarm()
{
    m_timer->stop();
}

int WaitSource::wait() const
{
    return m_timer->interval();
}

bool WaitSource::isWaiting() const
{
    return m_timer->isActive();
}

void WaitSource::restart()
{
    // Never before the next whole interval of the wall clock, and a whole interval when the
    // reading is on one; the injected clock included, which may read before 1970.
    const qint64 wall = CurrentTime::msecsSinceEpoch();
    m_timer->start(m_interval - int(((wall % m_interval) + m_interval) % m_interval));
}
