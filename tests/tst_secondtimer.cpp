/*
 * Tests the second timer and its kernel timer source. FakeSecondSources collects the sources the
 * timer makes in `made`, so a test can arm, refuse or fail them by hand and emit their `stepped`,
 * `failed` and `expired` signals. The fallback tests check that a refusal or a failed read leaves
 * the timer running on a WaitSource, with one warning line and the old source deleted. The
 * TimerFdSource tests reach the kernel descriptor through the source's QSocketNotifier child and
 * read it back with timerfd_gettime, or swap it for a directory to make every read fail.
 */
#include "clock/secondtimer.h"
#include "clock/timerfdsource.h"
#include "clock/waitsource.h"
#include "testsupport.h"

#include <QSignalSpy>
#include <QSocketNotifier>
#include <QtTest>

#include <ctime>

#include <fcntl.h>
#include <sys/timerfd.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Read straight from CLOCK_REALTIME, the clock the expiry test below also compares the kernel
// timer against.
qint64 realSecondsNow()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec;
}

// Gives -1 when the source has no notifier, which the fd >= 0 check below turns into a test
// failure.
int descriptorOf(TimerFdSource &source)
{
    auto *notifier = source.findChild<QSocketNotifier *>();
    return notifier ? int(notifier->socket()) : -1;
}

} // namespace

class SecondTimerTest : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void refusedOrFailedSourceFallsBackToTheWait_data();
    void refusedOrFailedSourceFallsBackToTheWait();
    void stoppedTimerIgnoresItsSource();
    void kernelTimerArmedForTheNextWholeSecond();
    void kernelTimerCountsTheIntervalsSinceAPastSecond();
    void kernelTimerAcrossTheClocksRange_data();
    void kernelTimerAcrossTheClocksRange();
    void unreadableKernelTimerStopsItsNotifier();
};

void SecondTimerTest::init()
{
    failOnUnexpectedWarnings();
}

void SecondTimerTest::refusedOrFailedSourceFallsBackToTheWait_data()
{
    QTest::addColumn<bool>("refusedAtStart");
    QTest::addColumn<bool>("refusedAfterAStep");
    QTest::newRow("refused at the start") << true << false;
    QTest::newRow("refused when armed again after a step") << false << true;
    QTest::newRow("fails to be read") << false << false;
}

void SecondTimerTest::refusedOrFailedSourceFallsBackToTheWait()
{
    QFETCH(bool, refusedAtStart);
    QFETCH(bool, refusedAfterAStep);

    FakeSecondSources sources;
    if (refusedAtStart)
        sources.refusal = u"no timers here"_s;
    SecondTimer timer;
    timer.setInterval(1000);
    QSignalSpy timeouts(&timer, &SecondTimer::timeout);
    // With failOnUnexpectedWarnings from init, this one ignored warning fails the test if a second
    // line or any other warning appears.
    const QRegularExpression line(u"^varnelo: .*; ticking with a wait to each second$"_s);
    QTest::ignoreMessage(QtWarningMsg, line);
    if (refusedAtStart) {
        timer.start();
    } else {
        timer.start();
        FakeSecondSource *source = sources.made.first();
        QVERIFY(source->armed);
        if (refusedAfterAStep) {
            // The refusal is set before the step, so the timer's re-arming after the step is what
            // fails.
            source->refusal = u"clock out of range"_s;
            emit source->stepped();
            // The step is shown all the same.
            QCOMPARE(timeouts.size(), 1);
        } else {
            emit source->failed(u"read: Input/output error"_s);
        }
    }
    auto *wait = qobject_cast<WaitSource *>(timer.source());
    QVERIFY(wait);
    QVERIFY(wait->isWaiting());
    QVERIFY(timer.isActive());
    // The old source is gone and says nothing more.
    QTRY_VERIFY(sources.made.first().isNull());

    // One line only, and the wait ticks as the timer did.
    FixedClock clock(QDateTime(QDate(2024, 3, 5), QTime(9, 7, 42, 400)));
    // At 09:07:42.400 the wait to the next whole second is 600 ms. Sending a QTimerEvent to the
    // wait's QTimer fires it at once instead of waiting in real time.
    const qsizetype before = timeouts.size();
    QTimer *qtimer = wait->findChild<QTimer *>();
    QTimerEvent event(qtimer->timerId());
    QCoreApplication::sendEvent(qtimer, &event);
    QCOMPARE(timeouts.size(), before + 1);
    QCOMPARE(wait->wait(), 600);
}

void SecondTimerTest::stoppedTimerIgnoresItsSource()
{
    FakeSecondSources sources;
    SecondTimer timer;
    QSignalSpy timeouts(&timer, &SecondTimer::timeout);
    timer.start();
    FakeSecondSource *source = sources.made.first();
    timer.stop();
    // After stop the source is disarmed. `arms` stays at 1, so the signals sent after stop neither
    // tick nor re-arm the source.
    QVERIFY(!source->armed);
    emit source->expired(1);
    emit source->stepped();
    QCOMPARE(timeouts.size(), 0);
    QCOMPARE(source->arms, 1);
}

void SecondTimerTest::kernelTimerArmedForTheNextWholeSecond()
{
    TimerFdSource source;
    QString why;
    QVERIFY2(source.arm(1000, &why), qPrintable(why));
    const int fd = descriptorOf(source);
    QVERIFY(fd >= 0);
    // The expiry is what is left plus the time of the reading, which lies between two
    // readings of the clock: a whole second lies there too.
    timespec before{};
    timespec after{};
    itimerspec left{};
    clock_gettime(CLOCK_REALTIME, &before);
    QCOMPARE(timerfd_gettime(fd, &left), 0);
    clock_gettime(CLOCK_REALTIME, &after);
    QCOMPARE(left.it_interval.tv_sec, time_t(1));
    QCOMPARE(left.it_interval.tv_nsec, 0L);
    const auto nanoseconds
            = [](const timespec &t) { return qint64(t.tv_sec) * 1000000000 + t.tv_nsec; };
    // The timer is armed for the next whole second, so at most one second can remain.
    QVERIFY(nanoseconds(left.it_value) <= 1000000000);
    // The expiry lies between earliest and latest. Rounding latest down to a whole second and
    // finding it at or after earliest shows that a whole second lies in that span. For example,
    // before 10.30 s, after 10.31 s and 0.70 s left give 11.00 to 11.01, and 11.00 is at least
    // 11.00.
    const qint64 earliest = nanoseconds(before) + nanoseconds(left.it_value);
    const qint64 latest = nanoseconds(after) + nanoseconds(left.it_value);
    QVERIFY2(latest / 1000000000 * 1000000000 >= earliest,
             qPrintable(QStringLiteral("%1 to %2").arg(earliest).arg(latest)));

    // And the kernel wakes the event loop there.
    QSignalSpy expired(&source, &SecondSource::expired);
    QVERIFY(expired.wait(5000));
    QVERIFY(expired.first().first().toULongLong() >= 1);
}

void SecondTimerTest::kernelTimerCountsTheIntervalsSinceAPastSecond()
{
    // Armed for a second already past, as after a resume: one read, every interval since.
    TimerFdSource source;
    QSignalSpy expired(&source, &SecondSource::expired);
    QString why;
    // Armed 30 seconds in the past with a 1000 ms interval, a single read must report at least 30
    // expirations.
    QVERIFY2(source.armAt(realSecondsNow() - 30, 1000, &why), qPrintable(why));
    QVERIFY(expired.wait(5000));
    QCOMPARE(expired.size(), 1);
    QVERIFY2(expired.first().first().toULongLong() >= 30,
             qPrintable(expired.first().first().toString()));
}

void SecondTimerTest::kernelTimerAcrossTheClocksRange_data()
{
    QTest::addColumn<qint64>("second");
    QTest::addColumn<bool>("armed");
    QTest::newRow("before 1970") << qint64(-1) << false;
    QTest::newRow("far before 1970") << qint64(-86400) * 365 * 100 << false;
    // 2^31 + 1 does not fit a 32-bit time_t, so arming is expected only where time_t has 64 bits.
    // The next row expects the same.
    QTest::newRow("past 2038") << (qint64(1) << 31) + 1 << (sizeof(time_t) >= 8);
    QTest::newRow("the year 9999") << qint64(253402300799) << (sizeof(time_t) >= 8);
}

void SecondTimerTest::kernelTimerAcrossTheClocksRange()
{
    QFETCH(qint64, second);
    QFETCH(bool, armed);

    TimerFdSource source;
    QString why;
    // A reason is given exactly when arming fails.
    QCOMPARE(source.armAt(second, 1000, &why), armed);
    QCOMPARE(why.isEmpty(), armed);
}

void SecondTimerTest::unreadableKernelTimerStopsItsNotifier()
{
    TimerFdSource source;
    QSignalSpy failed(&source, &SecondSource::failed);
    QSignalSpy expired(&source, &SecondSource::expired);
    QString why;
    QVERIFY2(source.arm(1000, &why), qPrintable(why));
    // A directory in the timer's place: always readable, and every read fails.
    const int fd = descriptorOf(source);
    // dup2 puts a directory under the timer's own descriptor number, so the notifier keeps
    // watching that number and each read now fails.
    const int directory = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(directory >= 0);
    QCOMPARE(dup2(directory, fd), fd);
    close(directory);
    QVERIFY(failed.wait(5000));
    QVERIFY2(failed.first().first().toString().startsWith(u"read: "_s),
             qPrintable(failed.first().first().toString()));
    // With the notifier disabled, the failure is reported once rather than again at every
    // readiness.
    QVERIFY(!source.findChild<QSocketNotifier *>()->isEnabled());
    QCOMPARE(failed.size(), 1);
    QCOMPARE(expired.size(), 0);
}

QTEST_MAIN(SecondTimerTest)
#include "tst_secondtimer.moc"
