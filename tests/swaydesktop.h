#pragma once

#include "desktop.h"
#include "seatclient.h"
#include "testsession.h"

// A headless sway, the program a native Wayland client of it. A virtual keyboard stays
// attached for the whole run (virtualseat), the pointer moves and presses with swaymsg, and
// sway's tree tells titles, sizes and focus. sway grants a client's own activation requests
// here, as GNOME and KDE do.
class SwayDesktop : public Desktop
{
    Q_OBJECT

public:
    void start() override;
    void stop() override;
    void launch(QProcess &program, const QString &binary) override;
    QList<Window> windows(const QString &title) override;
    Actions actions(const QString &title) override;
    void press(const QPoint &at, uint button, bool refusable) override;
    void keys(const QList<Chord> &chords) override;
    void place(const QString &title, const QPoint &at) override;
    void activate(const QString &title) override;
    void close(const QString &title) override;
    void request(const QString &title, Request request) override;
    void sync() override;
    bool closeOvertakesInput() const override { return true; }
    QImage screenshot() override;
    bool setScale(double scale) override;
    double pictureScale() const override { return m_scale; }

private:
    QByteArray swaymsg(const QStringList &args);

    TestSession m_testSession{QStringLiteral("wayland")};
    QProcessEnvironment m_env;
    QProcess m_sway;
    SeatClient m_seat;
    QProcess *m_program = nullptr;
    double m_scale = 1;
};
