/*
 * Runs a session bus of the test's own, the tests' portal back end and the xdg-desktop-portal
 * front end on it, and steers the back end through its org.varnelo.TestPortal interface. Each
 * process counts as up once it is running and owns its bus name on that bus. The back end has to
 * be on the bus before the front end starts, since the front end is pointed at it by name. Every
 * step that can fail keeps its reason for error() and returns false.
 */
#include "portalsession.h"

#include "endtoend.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

namespace {
// The back end's bus name: portalbackend is given it as its only argument, and the .portal file
// points the front end at it.
const QString BackendName = u"org.freedesktop.impl.portal.desktop.varnelotest"_s;
const QString PortalName = u"org.freedesktop.portal.Desktop"_s;
// Set as XDG_CURRENT_DESKTOP for the front end and written as the .portal file's UseIn, so the two
// match.
const QString DesktopName = u"VarneloTest"_s;

// Creates the parent folders first; true only if every byte of text was written.
bool writeFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly)
            && file.write(text) == text.size();
}
} // namespace

PortalSession::PortalSession() = default;

// Returns false so that callers can write "return fail(...)" or "up || fail(...)".
bool PortalSession::fail(const QString &why)
{
    m_error = why;
    return false;
}

bool PortalSession::startBus()
{
    // A session that could not be set up reports its own error instead of trying to start a bus.
    if (!m_session.isValid() || !m_session.startBus(TestSession::Activation::None))
        return fail(m_session.error());
    return true;
}

bool PortalSession::startOnBus(QProcess &process, const QString &program,
                               const QStringList &arguments, const QString &name,
                               QProcessEnvironment env)
{
    process.setProcessEnvironment(env);
    TestSession::endsWithTheTest(process);
    // What it says goes to a log beside the bus, which a failing test can show.
    process.setStandardErrorFile(m_session.filePath(name + u".log"_s), QIODevice::Append);
    process.start(program, arguments);
    if (!process.waitForStarted(upTo(10000)))
        return fail(program + u": "_s + process.errorString());
    // One named connection to this session's bus; Qt hands back the same connection to later calls
    // with that name.
    QDBusConnection bus = QDBusConnection::connectToBus(address(), u"portalsession"_s);
    // The process must still be running too: one that exits before taking the name fails here, not
    // later.
    const bool up = waitFor([&] {
        return process.state() == QProcess::Running
                && bus.interface()->isServiceRegistered(name).value();
    });
    return up || fail(program + u" did not take "_s + name);
}

bool PortalSession::startBackend()
{
    if (!startOnBus(m_backend, QStringLiteral(VARNELO_PORTALBACKEND), {BackendName}, BackendName,
                    m_session.environment()))
        return false;
    QDBusConnection bus = QDBusConnection::connectToBus(address(), u"portalsession"_s);
    // Relays the back end's Asked signal as this object's asked, by the back end's bus name and
    // path.
    bus.connect(BackendName, u"/org/freedesktop/portal/desktop"_s, u"org.varnelo.TestPortal"_s,
                u"Asked"_s, this, SIGNAL(asked(QString, QString)));
    return true;
}

bool PortalSession::startFrontEnd()
{
    // A second call while the front end runs does nothing; after stopFrontEnd it starts anew.
    if (m_frontEnd.state() != QProcess::NotRunning)
        return true;
    // The back end for this desktop only, from a folder of the test's own: nothing installed
    // on the machine is chosen.
    const QString portals = m_session.filePath(u"portals"_s);
    if (!writeFile(portals + u"/varnelotest.portal"_s,
                   "[portal]\nDBusName=" + BackendName.toUtf8()
                           + "\nInterfaces=org.freedesktop.impl.portal.Screenshot;"
                             "org.freedesktop.impl.portal.Access;\nUseIn="
                           + DesktopName.toUtf8() + "\n")
        || !writeFile(m_session.filePath(u".config/xdg-desktop-portal/portals.conf"_s),
                      "[preferred]\ndefault=varnelotest\n"))
        return fail(u"cannot write the portal's configuration"_s);
    // The front end finds the .portal file through XDG_DESKTOP_PORTAL_DIR and portals.conf under
    // XDG_CONFIG_DIRS.
    QProcessEnvironment env = m_session.environment();
    env.insert(u"XDG_DESKTOP_PORTAL_DIR"_s, portals);
    env.insert(u"XDG_CURRENT_DESKTOP"_s, DesktopName);
    env.insert(u"XDG_CONFIG_DIRS"_s, m_session.filePath(u".config"_s));
    env.insert(u"GIO_USE_VFS"_s, u"local"_s);
    const QString frontEnd = u"/usr/libexec/xdg-desktop-portal"_s;
    return startOnBus(m_frontEnd, frontEnd, {}, PortalName, env);
}

void PortalSession::stopFrontEnd()
{
    endProcess(m_frontEnd);
}

void PortalSession::stopBus()
{
    m_session.stop();
}

void PortalSession::stop()
{
    // The front end ends before the back end, and the bus last.
    for (QProcess *process : {&m_frontEnd, &m_backend})
        endProcess(*process);
    m_session.stop();
}

bool PortalSession::control(const QString &method, const QVariantList &arguments,
                            QVariantList *results)
{
    QDBusConnection bus = QDBusConnection::connectToBus(address(), u"portalsession"_s);
    QDBusMessage call = QDBusMessage::createMethodCall(
            BackendName, u"/org/freedesktop/portal/desktop"_s, u"org.varnelo.TestPortal"_s, method);
    call.setArguments(arguments);
    const QDBusMessage reply = bus.call(call);
    // An error reply, or none at all, becomes the failure's reason.
    if (reply.type() != QDBusMessage::ReplyMessage)
        return fail(reply.errorMessage());
    if (results)
        *results = reply.arguments();
    return true;
}

bool PortalSession::answer(const QString &answer)
{
    return control(u"Answer"_s, {answer});
}

bool PortalSession::release()
{
    return control(u"Release"_s, {});
}

QStringList PortalSession::closed()
{
    QVariantList results;
    // A failed call or an empty reply gives no handles.
    if (!control(u"Closed"_s, {}, &results) || results.isEmpty())
        return {};
    return results.first().toStringList();
}
