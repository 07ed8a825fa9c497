#pragma once

#include "secondsource.h"

class QSocketNotifier;

// The kernel's timer on the wall clock (a timerfd on CLOCK_REALTIME), armed at an absolute
// whole second and cancelled by the kernel when the clock is set; an event-loop notifier
// reads it once a wake-up.
class TimerFdSource : public SecondSource
{
    Q_OBJECT

public:
    explicit TimerFdSource(QObject *parent = nullptr);
    ~TimerFdSource() override;

    bool arm(int intervalMs, QString *why) override;
    void disarm() override;
    // Arms for the given second since the epoch, then every intervalMs.
    bool armAt(qint64 second, int intervalMs, QString *why);

private:
    void read();

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
};
