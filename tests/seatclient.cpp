/*
 * Runs the virtual seat program and talks to it line by line: on its standard input one command
 * per line, and on its standard output "ready" once at the start, then "ok" for each command. What
 * it writes to its error channel goes straight to the test's.
 */
#include "seatclient.h"

#include "endtoend.h"

#include <QFileInfo>
#include <QTest>

void SeatClient::start(const QProcessEnvironment &env)
{
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // By its canonical path: kwin grants fake input by the executable a desktop entry names.
    m_process.start(QFileInfo(QStringLiteral(VARNELO_VIRTUALSEAT)).canonicalFilePath(), {});
    QVERIFY(m_process.waitForStarted());
    // A line may already be buffered, so canReadLine is checked before waiting for more.
    QVERIFY(waitFor([&] { return m_process.canReadLine() || m_process.waitForReadyRead(50); }));
    QCOMPARE(m_process.readLine().trimmed(), "ready");
}

void SeatClient::stop()
{
    // It gets ten seconds after its input closes, and is killed only if it is still running by
    // then.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(upTo(10000)))
        m_process.kill();
    m_process.waitForFinished();
}

void SeatClient::command(const QByteArray &command)
{
    m_process.write(command + '\n');
    QVERIFY(waitFor([&] { return m_process.canReadLine() || m_process.waitForReadyRead(50); }));
    QCOMPARE(m_process.readLine().trimmed(), "ok");
}

void SeatClient::keys(const QList<Chord> &chords)
{
    for (const Chord &chord : chords) {
        // For a chord of key codes 29 and 46 the line is "chord 29 46", sent and answered before
        // the next chord.
        QByteArray line = "chord";
        for (const uint code : chord)
            line += ' ' + QByteArray::number(code);
        command(line);
    }
}
