#pragma once

#include "desktop.h"
#include "testsession.h"
#include "xwindows.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>

// A headless mutter, GNOME's compositor, which offers Wayland clients no title bars of its own:
// left to itself the program runs through mutter's XWayland, and mutter draws its title bars.
// Pointer and keys go in through mutter's own seat, from its remote-desktop interface as a
// remote user's would; the screen cast that comes with it gives absolute pointer positions and
// screenshots. X11 tools on XWayland's display tell windows, focus and stacking.
class MutterDesktop : public Desktop
{
    Q_OBJECT

public:
    void start() override;
    void stop() override;
    void launch(QProcess &program, const QString &binary) override;
    QList<Window> windows(const QString &title) override { return m_windows.windows(title); }
    Actions actions(const QString &title) override { return m_windows.actions(title); }
    void press(const QPoint &at, uint button, bool refusable) override;
    void keys(const QList<Chord> &chords) override;
    void place(const QString &title, const QPoint &at) override;
    void activate(const QString &title) override;
    void close(const QString &title) override;
    void request(const QString &title, Request request) override;
    void sync() override { m_windows.sync(); }
    QImage screenshot() override;

public slots:
    void streamAdded(uint node) { m_node = node; }

private:
    QByteArray run(const QString &program, const QStringList &args, bool *ok = nullptr);
    QDBusMessage call(const QString &path, const QString &interface, const QString &method,
                      const QVariantList &args = {});
    QPoint pointer();
    void moveTo(const QPoint &at);
    void pointerAt(const QPoint &at);

    TestSession m_testSession{QStringLiteral("wayland")};
    QProcessEnvironment m_env;
    QProcess m_pipewire;
    QProcess m_wireplumber;
    QProcess m_mutter;
    // Named for the test's process: runs of other test programs may share the folder.
    const QString m_log = QDir::temp().filePath(
            QStringLiteral("varnelo-mutter-%1.log").arg(QCoreApplication::applicationPid()));
    XWindows m_windows{[this](const QString &tool, const QStringList &args, bool *ok) {
                           return run(tool, args, ok);
                       },
                       XWindows::NoClientList::Retry};
    QDBusConnection m_dbus{QStringLiteral("none")};
    QString m_session;
    QString m_stream;
    uint m_node = 0;
};
