/*
 * Builds an isolated session for a desktop under test: a copy of the system environment without
 * the user's display, bus and XDG home settings, rooted at a private runtime directory, then a
 * session bus listening in that directory. privateSession comes first; startSessionBus takes its
 * environment and adds the bus address to it.
 */
#include "desktop.h"

#include "endtoend.h"

#include <QFile>
#include <QTest>

QProcessEnvironment Desktop::privateSession(const QString &runtimeDir)
{
    // An empty path, or one whose permissions cannot be set to owner-only, fails the test.
    if (runtimeDir.isEmpty()
        || !QFile::setPermissions(runtimeDir,
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        QTest::qFail(qPrintable(QStringLiteral("no private runtime directory at ") + runtimeDir),
                     __FILE__, __LINE__);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without these removals a launched program could reach the user's real display, bus or
    // settings.
    for (const char *name :
         {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "XAUTHORITY", "QT_QPA_PLATFORM",
          "DBUS_SESSION_BUS_ADDRESS", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        env.remove(QLatin1String(name));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
    // HOME in the runtime directory keeps dotfiles there too.
    env.insert(QStringLiteral("HOME"), runtimeDir);
    return env;
}

void Desktop::startSessionBus(QProcess &bus, const QString &runtimeDir, QProcessEnvironment *env)
{
    bus.setProcessEnvironment(*env);
    bus.start(QStringLiteral("dbus-daemon"),
              {QStringLiteral("--session"), QStringLiteral("--nofork"),
               QStringLiteral("--print-address"),
               QStringLiteral("--address=unix:path=") + runtimeDir + QStringLiteral("/bus")});
    QVERIFY(bus.waitForStarted());
    // With --print-address, dbus-daemon writes its address as its first line of output.
    QVERIFY(waitFor([&] { return bus.canReadLine() || bus.waitForReadyRead(50); }));
    env->insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                QString::fromUtf8(bus.readLine().trimmed()));
}
