#pragma once

// What the tests of the real program on a display server share.

#include <QDeadlineTimer>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <functional>

// The whole run's deadline, which CTest sets a little inside its own TIMEOUT
// (VARNELO_TEST_SECONDS): once it has passed, every wait gives up at once, so that a slow run
// ends with its own report and cleanup instead of being killed. Run by hand, there is none.
inline const QDeadlineTimer RunDeadline = qEnvironmentVariableIsSet("VARNELO_TEST_SECONDS")
        ? QDeadlineTimer(qEnvironmentVariableIntValue("VARNELO_TEST_SECONDS") * 1000LL)
        : QDeadlineTimer(QDeadlineTimer::Forever);

// A wait of ms, cut short by the run's deadline.
inline int upTo(int ms)
{
    return RunDeadline.isForever() ? ms
                                   : int(std::clamp<qint64>(RunDeadline.remainingTime(), 0, ms));
}

// Polls condition every pollMs until it holds. False once the wait of ms or the run's deadline
// has passed, or once the test fails meanwhile (a tool the condition runs has failed it); a
// wait that begins in a failed test, as a cleanup's does, still runs.
inline bool waitFor(const std::function<bool()> &condition, int ms = 15000, int pollMs = 20)
{
    const QDeadlineTimer deadline(upTo(ms));
    const bool failedBefore = QTest::currentTestFailed();
    while (!condition()) {
        if (deadline.hasExpired() || (!failedBefore && QTest::currentTestFailed()))
            return false;
        QTest::qWait(pollMs);
    }
    return true;
}

// QTRY_VERIFY and QTRY_COMPARE, waiting by the clock as waitFor does. (QTRY_* count their polls
// rather than the time, and wait three times as long before they fail: with X tools in the
// condition, minutes instead of 15 s.)
#define TRY_VERIFY(expr) QVERIFY2(waitFor([&] { return bool(expr); }), #expr)
#define TRY_COMPARE(actual, expected) \
    do { \
        waitFor([&] { return (actual) == (expected); }); \
        QCOMPARE(actual, expected); \
    } while (false)

// Starts binary as a Wayland desktop session starts a program, with env's compositor: the
// platform left to the program, the Japanese locale, and an X display beside the compositor:
// env's XWayland, else one that does not exist, so that a start through it would fail.
inline bool startInWaylandSession(QProcess &program, const QString &binary, QProcessEnvironment env)
{
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    if (!env.contains(QStringLiteral("DISPLAY")))
        env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":199"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("ja_JP.UTF-8"));
    env.remove(QStringLiteral("LC_ALL"));
    env.remove(QStringLiteral("LANGUAGE"));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(binary, {});
    return program.waitForStarted();
}

// Asks a process the test started to end, and kills it when it has not ended within ms.
inline void endProcess(QProcess &process, int ms = 5000)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(ms))
        process.kill();
    process.waitForFinished();
}
