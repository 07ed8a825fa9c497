#include "timerfdsource.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>

#include <sys/timerfd.h>
#include <unistd.h>

namespace {

QString systemError(const char *call)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(call),
                                        QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

TimerFdSource::TimerFdSource(QObject *parent)
    : SecondSource(parent)
{
}

TimerFdSource::~TimerFdSource()
{
    // The notifier goes before the descriptor it watches.
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

bool TimerFdSource::arm(int intervalMs, QString *why)
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return armAt(qint64(now.tv_sec) + 1, intervalMs, why);
}

bool TimerFdSource::armAt(qint64 second, int intervalMs, QString *why)
{
    if (m_fd < 0) {
        m_fd = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
        if (m_fd < 0) {
            *why = systemError("timerfd_create");
            return false;
        }
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        m_notifier->setObjectName(QStringLiteral("timerfd"));
        connect(m_notifier, &QSocketNotifier::activated, this, &TimerFdSource::read);
    }
    if (second < 0 || second > std::numeric_limits<time_t>::max()) {
        *why = QStringLiteral("the wall clock's next second, %1, is out of the timer's range")
                       .arg(second);
        return false;
    }
    itimerspec when{};
    when.it_value.tv_sec = time_t(second);
    when.it_interval.tv_sec = intervalMs / 1000;
    when.it_interval.tv_nsec = long(intervalMs % 1000) * 1000000;
    // The kernel cancels an absolute timer armed so when the clock is set, and says so at the
    // next read: the only way to learn of a step without polling the clock.
    if (timerfd_settime(m_fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &when, nullptr) < 0) {
        *why = systemError("timerfd_settime");
        return false;
    }
    m_notifier->setEnabled(true);
    return true;
}

void TimerFdSource::disarm()
{
    if (m_fd < 0)
        return;
    const itimerspec off{};
    timerfd_settime(m_fd, 0, &off, nullptr);
}

void TimerFdSource::read()
{
    quint64 count = 0;
    ssize_t got;
    do
        got = ::read(m_fd, &count, sizeof count);
    while (got < 0 && errno == EINTR);
    if (got == ssize_t(sizeof count)) {
        emit expired(count);
        return;
    }
    if (got < 0 && errno == ECANCELED) {
        emit stepped();
        return;
    }
    // Re-armed between the wake-up and the read: nothing has ended, and the descriptor is
    // no longer readable.
    if (got < 0 && errno == EAGAIN)
        return;
    // A descriptor that stays readable and cannot be read would wake the loop without end.
    m_notifier->setEnabled(false);
    emit failed(got < 0 ? systemError("read")
                        : QStringLiteral("read: %1 bytes where 8 were expected").arg(got));
}
