#pragma once

#include "secondsource.h"

class QTimer;

// Qt's timer, started at each wake-up for what is left of the current interval of the wall
// clock; the fallback where the kernel refuses a real-time timer. Its wait runs on the
// monotonic clock, so a step of the wall clock or a suspend shows only at the next wake-up.
class WaitSource : public SecondSource
{
    Q_OBJECT

public:
    explicit WaitSource(QObject *parent = nullptr);

    bool arm(int intervalMs, QString *why) override;
    void disarm() override;

    // The wait as last started, in ms.
    int wait() const;
    bool isWaiting() const;

private:
    void restart();

    QTimer *m_timer;
    int m_interval = 1000;
};
