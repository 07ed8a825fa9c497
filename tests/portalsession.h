#pragma once

#include "testsession.h"

#include <QObject>
#include <QProcess>
#include <QString>

// Debian's own portal front end (xdg-desktop-portal) on the bus of a session of the test's own
// (TestSession), with
// the tests' back end (portalbackend) as the desktop's, chosen the way a desktop chooses its
// own: by the .portal file's UseIn before front end 1.18, by portals.conf from then on. The bus
// activates nothing: what runs on it, the test started.
class PortalSession : public QObject
{
    Q_OBJECT

public:
    PortalSession();
    ~PortalSession() override { stop(); }

    // Each returns false, with the reason in error(), where its part did not come up.
    bool startBus();
    bool startBackend();
    bool startFrontEnd();
    void stopFrontEnd();
    // The bus goes first, as at the end of a desktop session; what was on it stays behind.
    void stopBus();
    void stop();

    QString address() const { return m_session.busAddress(); }
    QString error() const { return m_error; }
    // How the back end answers the next picks (see portalbackend.cpp).
    bool answer(const QString &answer);
    // Answers the picks that the back end was told to answer later.
    bool release();
    // The handles of the picks that the front end closed at the back end, in order (none
    // where the back end does not answer).
    QStringList closed();

signals:
    void asked(const QString &method, const QString &parentWindow);

private:
    bool startOnBus(QProcess &process, const QString &program, const QStringList &arguments,
                    const QString &name, QProcessEnvironment env);
    bool fail(const QString &why);
    bool control(const QString &method, const QVariantList &arguments,
                 QVariantList *results = nullptr);

    TestSession m_session{QStringLiteral("wayland")};
    QProcess m_backend;
    QProcess m_frontEnd;
    QString m_error;
};
