#pragma once

#include "desktop.h"
#include "seatclient.h"
#include "testsession.h"

#include <QDBusConnection>
#include <QHash>

#include <optional>

// A headless kwin, KDE Plasma's compositor, which draws the title bars (Breeze); the program a
// native Wayland client of it. Pointer and keys go in through kwin's seat from its fake-input
// protocol, which kwin grants to the input client through a desktop entry; scripts loaded into
// kwin over a session bus of the test's own tell windows, geometry, focus and stacking, and run
// kwin's own actions; its screenshot interface takes pictures.
class KWinDesktop : public Desktop
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.varnelo.KWinTest")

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

public slots:
    // What a script reports.
    Q_SCRIPTABLE void answer(const QString &token, const QString &json) { m_answers[token] = json; }

private:
    struct Found
    {
        QString caption;
        Window window;
        Actions actions;
    };
    // Runs the script in kwin and gives the windows it sees afterwards; nothing when kwin did
    // not answer.
    std::optional<QList<Found>> query(const QString &action = {});
    // The same where kwin must answer: silence fails the test, so that no check takes it for a
    // workspace without windows.
    QList<Found> script(const QString &action = {});
    void moveTo(const QPoint &at);

    TestSession m_testSession{QStringLiteral("wayland")};
    QProcessEnvironment m_env;
    QProcess m_kwin;
    SeatClient m_seat;
    QDBusConnection m_dbus{QStringLiteral("none")};
    QHash<QString, QString> m_answers;
    int m_scripts = 0;
};
