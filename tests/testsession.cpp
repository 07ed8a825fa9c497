/*
 * Builds the private environment that each process of a test runs in and, on request, a session
 * D-Bus daemon bound to it. The constructor makes an owner-only temporary directory, fills the
 * environment from the listed file with @SESSION replaced by that directory, and adds the session
 * type; a failure there is kept in m_error instead of being thrown. startBus writes a bus config
 * into the directory, starts dbus-daemon with that environment and reads the address it prints
 * into the environment, so only processes started after it see the bus. stop ends the bus and
 * takes the address out again.
 */
#include "testsession.h"

#include "endtoend.h"

#include <QDir>
#include <QFile>

#include <csignal>

#include <sys/prctl.h>

using namespace Qt::StringLiterals;

TestSession::TestSession(const QString &type)
    : m_dir(QDir::tempPath() + u"/varnelo-session-XXXXXX"_s)
{
    // Mode 0700 keeps the runtime directory, which is also the session's home, to the test's user;
    // on either failure m_env stays empty and isValid() is false.
    if (!m_dir.isValid()
        || !QFile::setPermissions(m_dir.path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
        m_error = u"no private runtime directory in "_s + QDir::tempPath();
        return;
    }
    m_env = listed(m_dir.path());
    m_env.insert(u"XDG_SESSION_TYPE"_s, type);
}

QProcessEnvironment TestSession::listed(const QString &dir)
{
    QProcessEnvironment env;
    // Without the list no session environment can be built at all, so a missing or unreadable file
    // stops the whole test with qFatal.
    QFile list(QStringLiteral(VARNELO_SESSION_LIST));
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text))
        qFatal("cannot read %s", VARNELO_SESSION_LIST);
    const QProcessEnvironment outer = QProcessEnvironment::systemEnvironment();
    while (!list.atEnd()) {
        const QString line = QString::fromUtf8(list.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        // The line is split at its first '=', so a value may itself hold '=': "A=b=c" sets A to
        // "b=c".
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0) {
            // A bare name copies that variable from the test's own environment, and only when it
            // is set there; a name missing outside stays missing inside.
            if (outer.contains(line))
                env.insert(line, outer.value(line));
        } else {
            // Every @SESSION in the value becomes the directory: "HOME=@SESSION/home" with dir
            // /tmp/s gives HOME=/tmp/s/home.
            env.insert(line.left(equals), line.mid(equals + 1).replace(u"@SESSION"_s, dir));
        }
    }
    return env;
}

void TestSession::endsWithTheTest(QProcess &process)
{
    // The modifier runs in the child between fork and exec; PR_SET_PDEATHSIG has the kernel send
    // SIGTERM when the parent thread dies, so the child goes even when the test crashes.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

bool TestSession::startBus(Activation activation)
{
    // A second call while the bus runs changes nothing and succeeds, so a session has one bus,
    // with the activation of its first start.
    if (m_bus.state() != QProcess::NotRunning)
        return true;
    const QString config = m_dir.filePath(u"bus.conf"_s);
    QFile file(config);
    const QByteArray text
            = "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
              "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
              "<busconfig><type>session</type><listen>unix:path="
            + m_dir.filePath(u"bus"_s).toUtf8() + "</listen><auth>EXTERNAL</auth>"
            + (activation == Activation::Installed ? "<standard_session_servicedirs/>" : "")
            + "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
              "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
    // A short write counts as a failure as well, since a truncated config would not parse.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
        m_error = u"cannot write "_s + config;
        return false;
    }
    file.close();
    // Removes any socket file left at that path, for instance by a bus stopped earlier in this
    // session, so the new daemon can listen there.
    QFile::remove(m_dir.filePath(u"bus"_s));
    // What the bus starts, it starts in the session's environment.
    m_bus.setProcessEnvironment(m_env);
    endsWithTheTest(m_bus);
    m_bus.start(u"dbus-daemon"_s,
                {u"--config-file="_s + config, u"--nofork"_s, u"--print-address"_s});
    if (!m_bus.waitForStarted(upTo(10000))) {
        m_error = u"dbus-daemon: "_s + m_bus.errorString();
        return false;
    }
    // --print-address writes the address as one line on stdout; each probe waits 50 ms for output,
    // for up to 10 s in all.
    if (!waitFor([this] { return m_bus.canReadLine() || m_bus.waitForReadyRead(50); }, 10000)) {
        m_error = u"dbus-daemon printed no address"_s;
        return false;
    }
    m_env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, QString::fromUtf8(m_bus.readLine().trimmed()));
    return true;
}

void TestSession::stop()
{
    endProcess(m_bus);
    // Dropping the address keeps environment() from naming a bus that no longer runs.
    m_env.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
}
