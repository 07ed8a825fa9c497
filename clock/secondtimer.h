#pragma once

#include <QObject>

#include <functional>

class SecondSource;

// A timer on the wall clock's whole seconds: its first timeout comes at the next whole second,
// then one every interval; a step of the clock or a resume from suspend is followed by a
// timeout at once, and after a step the timer keeps to the whole seconds of the new time.
// The kernel's real-time timer wakes it; where the kernel refuses one, a wait to each whole
// second does, which it says once on stderr.
class SecondTimer : public QObject
{
    Q_OBJECT

public:
    using SourceFactory = std::function<SecondSource *(QObject *parent)>;
    // Tests put a source of their own in place of the kernel's timer, so that none has to set
    // the machine's clock; an empty factory restores the kernel's.
    static void setSourceFactory(SourceFactory factory);

    explicit SecondTimer(QObject *parent = nullptr);

    int interval() const { return m_interval; }
    void setInterval(int msecs);
    void start();
    void stop();
    bool isActive() const { return m_active; }
    // What wakes the timer now: null before the first start.
    SecondSource *source() const { return m_source; }

signals:
    void timeout();

private:
    void arm();
    void use(SecondSource *source);
    void fallBack(const QString &why);
    void expired(quint64 count);
    void stepped();

    SecondSource *m_source = nullptr;
    int m_interval = 1000;
    bool m_active = false;
};
