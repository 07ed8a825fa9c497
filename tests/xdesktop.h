#pragma once

#include "desktop.h"

#include "xvfbserver.h"
#include "xwindows.h"

#include <QTemporaryDir>

// An X11 desktop: Xvfb on a display it picks itself, with a window manager (metacity, as GNOME
// Flashback has it, or xfwm4, Xfce's), the program an X client of it. Pointer and keys go in
// through the X server's test extension (xdotool); wmctrl and xprop tell windows, focus and
// stacking and send the requests a taskbar sends.
class XDesktop : public Desktop
{
    Q_OBJECT

public:
    explicit XDesktop(const QString &windowManager)
        : m_windowManager(windowManager)
    {
    }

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
    bool setScale(double scale) override
    {
        m_scale = scale;
        return true;
    }

private:
    QProcessEnvironment environment() const;
    QByteArray run(const QString &tool, const QStringList &args, bool *ok = nullptr);

    QString m_windowManager;
    double m_scale = 1;
    XvfbServer m_server;
    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/varnelo-x-XXXXXX")};
    QProcess m_bus;
    QProcess m_wm;
    XWindows m_windows{[this](const QString &tool, const QStringList &args, bool *ok) {
                           return run(tool, args, ok);
                       },
                       XWindows::NoClientList::NoWindows};
};
