#pragma once

#include <QObject>
#include <QString>

// What wakes a SecondTimer: the kernel's real-time timer, the fallback wait, or a test's own.
// A source armed for the next whole second of the wall clock then reports, once a wake-up,
// how many intervals have ended since the last report, or that the clock was set and the
// arming is void.
class SecondSource : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Arms for the next whole second of the wall clock, then every intervalMs. False when the
    // system refuses, with why set to a reason for a person.
    virtual bool arm(int intervalMs, QString *why) = 0;
    virtual void disarm() = 0;

signals:
    // One wake-up: count intervals ended since the last (more than one after a resume or a
    // wait on a busy machine).
    void expired(quint64 count);
    // The clock was set: what the source was armed for no longer holds.
    void stepped();
    // The source can no longer wake anyone; it reports this once and stays quiet.
    void failed(const QString &why);
};
