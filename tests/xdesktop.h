#pragma once

#include "desktop.h"

#include "xdisplay.h"

// The desktop rows' X11 desktop: the tests' X display (XDisplay) with metacity or xfwm4, the
// program an X client of it. Pointer and keys go in through the X server's test extension
// (xdotool); the display's X tools (XWindows) tell windows, focus and stacking and send the
// requests a taskbar sends.
class XDesktop : public Desktop
{
    Q_OBJECT

public:
    explicit XDesktop(const QString &windowManager)
        : m_x(windowManager)
    {
    }

    void start() override;
    void stop() override;
    void launch(QProcess &program, const QString &binary) override;
    QList<Window> windows(const QString &title) override { return m_x.windows().windows(title); }
    Actions actions(const QString &title) override { return m_x.windows().actions(title); }
    void press(const QPoint &at, uint button, bool refusable) override;
    void keys(const QList<Chord> &chords) override;
    void place(const QString &title, const QPoint &at) override;
    void activate(const QString &title) override;
    void close(const QString &title) override;
    void request(const QString &title, Request request) override;
    void sync() override { m_x.windows().sync(); }
    QImage screenshot() override;
    bool setScale(double scale) override
    {
        m_scale = scale;
        return true;
    }

private:
    QByteArray run(const QString &tool, const QStringList &args)
    {
        return m_x.windows().run(tool, args);
    }

    double m_scale = 1;
    XDisplay m_x;
};
