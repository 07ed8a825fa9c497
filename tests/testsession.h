#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

// A session of the test's own, which every process a test starts runs in: the program, the
// compositors, window managers, buses and portals. Its environment is built from the list in
// scripts/session.env (which the scripts read too) and what the session adds itself, its type,
// displays and bus; nothing else of the environment the test was started from reaches it. It
// has a private runtime directory that is also its home, and at most one session bus, started
// one way. Everything it starts ends with it, and with the test, even one that crashed.
class TestSession
{
public:
    enum class Activation {
        Installed, // the bus starts the services installed on the machine (xfwm4's Xfconf)
        None, // only what the test starts runs on it (the portal's front end must not start)
    };

    // type: "x11" or "wayland", the session's XDG_SESSION_TYPE.
    explicit TestSession(const QString &type);
    ~TestSession() { stop(); }
    TestSession(const TestSession &) = delete;
    TestSession &operator=(const TestSession &) = delete;

    // False where the private directory could not be made; error() says why.
    bool isValid() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

    // The environment of a process in this session.
    QProcessEnvironment environment() const { return m_env; }
    // Adds to it: a display, a compositor's socket, an X authority.
    void set(const QString &name, const QString &value) { m_env.insert(name, value); }

    // Starts the session's bus and names it in the environment; false, with error(), where it
    // did not come up.
    bool startBus(Activation activation);
    QString busAddress() const { return m_env.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")); }
    // Ends the bus.
    void stop();

    // The listed environment alone, for a session whose runtime directory is dir.
    static QProcessEnvironment listed(const QString &dir);
    // Makes process end when the test ends, however it ends.
    static void endsWithTheTest(QProcess &process);

private:
    QTemporaryDir m_dir;
    QProcessEnvironment m_env;
    QProcess m_bus;
    QString m_error;
};
