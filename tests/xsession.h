#pragma once

#include "xdisplay.h"

#include <QImage>
#include <QProcess>
#include <QString>

#include <memory>
#include <vector>

// The tests' X display with metacity (XDisplay), and the X tools the end-to-end tests of the
// program's own process drive it with. Every process it starts ends with it; no wait of the
// session, nor a tool it runs, goes on past the run's deadline.
class XSession
{
public:
    XSession() = default;
    ~XSession();

    // Starts Xvfb and metacity and waits until metacity manages the screen.
    bool start(QString *error) { return m_x.start("800x600x24", error); }

    // The environment a program on this display runs in (XDisplay::environment).
    QProcessEnvironment environment() const { return m_x.environment(); }

    // Starts a program on this display; it is ended with the session.
    QProcess *launch(const QString &program, const QStringList &arguments = {},
                     const QProcessEnvironment &env = {});

    // Runs an X tool to its end and returns what it printed. A tool that does not start, or
    // has not ended within timeoutMs, fails the test (and is killed).
    QByteArray run(const QString &tool, const QStringList &arguments, int *exitCode = nullptr,
                   int timeoutMs = 15000);

    struct Window
    {
        QString id;
        QString title;
    };
    // The mapped windows of a process, and the one of them with a title.
    QList<Window> windowsWithTitles(qint64 pid);
    QStringList windowsOf(qint64 pid);
    QString windowWithTitle(qint64 pid, const QString &title);

    // The state and error output of the X server and the window manager, for failure reports.
    QString diagnostics();

    QImage grab(const QString &window);
    void click(const QString &window, QPoint at, int button = 1);
    void key(const QString &window, const QStringList &keys);

private:
    XDisplay m_x;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};
