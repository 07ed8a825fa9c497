#pragma once

#include "desktop.h"

#include <QByteArray>
#include <QList>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

// The X tools, written once for every display they can reach (the tests' own, and XWayland's):
// the windows as the tools tell them (wmctrl, xprop, xwininfo), and the requests a taskbar
// sends them (wmctrl, xdotool). Every tool runs through one runner, in the display's
// environment, and fails the test when it fails.
class XWindows
{
public:
    // Runs an X tool and gives its output. With ok, a failure is told there; without, it fails
    // the test.
    using Runner
            = std::function<QByteArray(const QString &tool, const QStringList &args, bool *ok)>;
    // What a failing wmctrl -lp means on a root without a client list: xfwm4 sets none before
    // its first client, so there it means no window; elsewhere it is asked again.
    enum class NoClientList { Retry, NoWindows };

    XWindows(Runner run, NoClientList noClientList)
        : m_run(std::move(run))
        , m_noClientList(noClientList)
    {
    }

    // The desktops' runner: tool in env, killed at the deadline.
    static QByteArray runIn(const QProcessEnvironment &env, const QString &tool,
                            const QStringList &args, bool *ok);
    // The windows of a root property such as "_NET_ACTIVE_WINDOW(WINDOW): window id # 0x400005".
    static QList<qulonglong> windowsIn(const QByteArray &property);

    // Runs a tool through the display's runner. With ok, a failure is told there; without, it
    // fails the test.
    QByteArray run(const QString &tool, const QStringList &args, bool *ok = nullptr)
    {
        return m_run(tool, args, ok);
    }

    // The window manager's list of managed, mapped windows (wmctrl -lp), read again where a
    // window went while it was read.
    struct Listed
    {
        qulonglong id = 0;
        qint64 pid = 0;
        QString title;
    };
    QList<Listed> list();

    // The program whose windows count; none before it is set.
    void setProgram(const QProcess *program) { m_program = program; }

    // The program's windows of that title.
    QList<qulonglong> ids(const QString &title);
    // With ok, a window that cannot be read is told there; without, it fails the test.
    QRect clientArea(qulonglong id, bool *ok = nullptr);
    QByteArray property(qulonglong id, const QString &name, bool *ok = nullptr);
    int titleBar(qulonglong id, bool *ok = nullptr);
    QList<Desktop::Window> windows(const QString &title);
    Desktop::Actions actions(const QString &title);

    // Moves the window and waits until its client area is about there.
    void place(qulonglong id, const QPoint &at);
    // A _NET_WM_STATE message, as taskbars and pagers send it.
    void maximise(qulonglong id);
    void minimise(qulonglong id);
    // Returns once the window manager has handled every request sent before.
    void sync();

private:
    // Fills window from the X server; false when a question about it failed.
    bool read(qulonglong id, qulonglong active, const QList<qulonglong> &stacking,
              Desktop::Window &window);

    Runner m_run;
    NoClientList m_noClientList;
    const QProcess *m_program = nullptr;
};
