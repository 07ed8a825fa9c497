#include "secondtimer.h"

#include "timerfdsource.h"
#include "waitsource.h"

namespace {

SecondTimer::SourceFactory &factory()
{
    static SecondTimer::SourceFactory current;
    return current;
}

} // namespace

void SecondTimer::setSourceFactory(SourceFactory newFactory)
{
    factory() = std::move(newFactory);
}

SecondTimer::SecondTimer(QObject *parent)
    : QObject(parent)
{
}

void SecondTimer::setInterval(int msecs)
{
    m_interval = qMax(1, msecs);
    if (m_active)
        arm();
}

void SecondTimer::start()
{
    if (!m_source)
        use(factory() ? factory()(this) : new TimerFdSource(this));
    m_active = true;
    arm();
}

void SecondTimer::stop()
{
    m_active = false;
    if (m_source)
        m_source->disarm();
}

void SecondTimer::arm()
{
    QString why;
    if (!m_source->arm(m_interval, &why))
        fallBack(why);
}

void SecondTimer::use(SecondSource *source)
{
    m_source = source;
    connect(source, &SecondSource::expired, this, &SecondTimer::expired);
    connect(source, &SecondSource::stepped, this, &SecondTimer::stepped);
    connect(source, &SecondSource::failed, this, &SecondTimer::fallBack);
}

void SecondTimer::fallBack(const QString &why)
{
    qWarning("varnelo: the kernel's timer on the wall clock failed (%s); ticking with a wait "
             "to each second",
             qUtf8Printable(why));
    // Possibly inside one of the old source's own signals.
    m_source->disconnect(this);
    m_source->deleteLater();
    use(new WaitSource(this));
    if (m_active)
        arm();
}

void SecondTimer::expired(quint64 count)
{
    // However many intervals ended while nobody read the timer (a resume, a busy machine),
    // one timeout shows the time as it is now.
    if (m_active && count > 0)
        emit timeout();
}

void SecondTimer::stepped()
{
    if (!m_active)
        return;
    // The old arming is void: keep to the whole seconds of the new time, and show it now.
    arm();
    emit timeout();
}
