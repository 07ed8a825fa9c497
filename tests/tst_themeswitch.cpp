#include "app/application.h"
#include "app/windows.h"
#include "clock/form2.h"
#include "clock/panellabel.h"
#include "settings/form1.h"
#include "testsupport.h"
#include "xvfbserver.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The desktop's settings daemon on a display of its own, as a GNOME or Xfce session runs one:
// it hands the GTK theme's name to every program on the display, Qt's GTK platform theme
// among them.
class SettingsDaemon
{
public:
    ~SettingsDaemon() { stop(); }

    bool start(const std::string &display, const std::string &dir)
    {
        m_config = dir + "/xsettingsd.conf";
        m_log = dir + "/xsettingsd.log";
        if (!writeTheme("Adwaita"))
            return false;
        m_pid = fork();
        if (m_pid < 0)
            return false;
        if (m_pid == 0) {
            // Ends with the test, whatever the way.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int log = open(m_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(log, STDERR_FILENO);
            setenv("DISPLAY", display.c_str(), 1);
            execlp("xsettingsd", "xsettingsd", "-c", m_config.c_str(), nullptr);
            _exit(127);
        }
        // Ready once it owns the display's settings selection.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (log().find("Took ownership of selection") != std::string::npos)
                return true;
            if (waitpid(m_pid, nullptr, WNOHANG) != 0) {
                // Ended and reaped: its number may be another process's by the time of stop().
                m_pid = 0;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // The desktop switches its theme: the daemon reads its settings again.
    bool setTheme(const char *name) { return writeTheme(name) && kill(m_pid, SIGHUP) == 0; }

    void stop()
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
        m_pid = 0;
    }

    std::string log() const
    {
        std::ifstream in(m_log);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    bool writeTheme(const char *name)
    {
        std::ofstream out(m_config, std::ios::trunc);
        out << "Net/ThemeName \"" << name << "\"\n";
        return bool(out.flush());
    }

    pid_t m_pid = 0;
    std::string m_config;
    std::string m_log;
};

SettingsDaemon *desktop = nullptr;

bool isDark(const QColor &colour)
{
    return colour.lightness() < 96;
}

// Whether the clock and the settings window are drawn in the palette's colours, but for the
// time panel's face, which the user picked.
bool drawnIn(const QPalette &palette, QRgb picked, QString *wrong)
{
    Form2 *clock = Windows::get<Form2>();
    Form1 *settings = Windows::get<Form1>();
    const QImage face = clock->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect date = clock->label1()->geometry();
    const QRect time = clock->label2()->geometry();
    // Without a window manager no window is active: GTK themes draw an inactive window's text
    // in a colour of its own.
    const QPalette::ColorGroup group
            = clock->isActiveWindow() ? QPalette::Active : QPalette::Inactive;
    const QRgb window = palette.color(group, QPalette::Window).rgb();
    const QRgb text = palette.color(group, QPalette::WindowText).rgb();
    const QRgb border = palette.color(group, QPalette::Shadow).rgb();
    // Anti-aliased text: some pixel near the text colour, nearer than a third of the way to
    // the face.
    const auto distance = [](QRgb a, QRgb b) {
        return qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
    };
    const auto textDrawn = [&](const QRect &panel, QRgb panelFace) {
        int nearest = 3 * 255;
        for (int y = panel.top() + 1; y < panel.bottom(); ++y)
            for (int x = panel.left() + 1; x < panel.right(); ++x)
                nearest = qMin(nearest, distance(face.pixel(x, y), text));
        return 3 * nearest < distance(panelFace, text);
    };
    const QList<std::pair<const char *, bool>> checks{
            {"frame", face.pixel(1, 1) == window},
            {"date panel", face.pixel(date.topLeft() + QPoint(2, 2)) == window},
            {"date panel's border", face.pixel(date.topLeft()) == border},
            {"date text", textDrawn(date, window)},
            {"picked time panel", face.pixel(time.topLeft() + QPoint(2, 2)) == picked},
            {"time panel's border", face.pixel(time.bottomRight()) == border},
            {"time text", textDrawn(time, picked)},
            {"settings window",
             settings->grab().toImage().pixel(2, 2) == window
                     && settings->palette().color(group, QPalette::ButtonText)
                             == palette.color(group, QPalette::ButtonText)},
    };
    QStringList failed;
    for (const auto &[part, right] : checks)
        if (!right)
            failed << QString::fromLatin1(part);
    *wrong = failed.join(u", "_s);
    return failed.isEmpty();
}

} // namespace

// A live switch of the desktop's theme on an X display, read by Qt's GTK platform theme: light
// Adwaita to Adwaita-dark and back, while the clock and the settings window are open.
class ThemeSwitchTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { failOnUnexpectedWarnings(); }
    void cleanup() { Windows::unloadAll(); }

    void windowsFollowTheDesktopsTheme();
};

void ThemeSwitchTest::windowsFollowTheDesktopsTheme()
{
    QVERIFY(!isDark(QApplication::palette().color(QPalette::Window)));
    Form2 *clock = Windows::get<Form2>();
    clock->Show();
    QVERIFY(QTest::qWaitForWindowExposed(clock));
    Form1 *settings = Windows::get<Form1>();
    settings->Show();
    QVERIFY(QTest::qWaitForWindowExposed(settings));

    // The user picks the time panel's face.
    const QRgb orange = qRgb(0xff, 0x80, 0x00);
    ColorDialogAnswerer answerer;
    answerer.answerWith(QColor(orange));
    settingsButton("Command3")->click();
    QCOMPARE(answerer.opened, 1);
    QString wrong;
    QVERIFY2(drawnIn(QApplication::palette(), orange, &wrong), qPrintable(wrong));

    for (const char *theme : {"Adwaita-dark", "Adwaita"}) {
        const QPalette before = QApplication::palette();
        QVERIFY(desktop->setTheme(theme));
        // Everything within a second of the switch.
        const QDeadlineTimer second(1000);
        QTRY_VERIFY_WITH_TIMEOUT(isDark(QApplication::palette().color(QPalette::Window))
                                         != isDark(before.color(QPalette::Window)),
                                 1000);
        const QPalette after = QApplication::palette();
        QVERIFY(after.color(QPalette::WindowText) != before.color(QPalette::WindowText));
        QTRY_VERIFY2_WITH_TIMEOUT(drawnIn(after, orange, &wrong),
                                  qPrintable(u"%1: %2"_s.arg(QLatin1String(theme), wrong)),
                                  std::max<qint64>(second.remainingTime(), 0));
    }
}

int main(int argc, char **argv)
{
    // The display and the daemon come first: the platform theme reads the settings as the
    // application starts.
    QTemporaryDir dir;
    XvfbServer xvfb;
    if (!dir.isValid() || !xvfb.start("640x480x24")) {
        std::fprintf(stderr, "tst_themeswitch: no X display: %s\n", xvfb.error().c_str());
        return 1;
    }
    SettingsDaemon daemon;
    if (!daemon.start(xvfb.display(), dir.path().toStdString())) {
        std::fprintf(stderr, "tst_themeswitch: xsettingsd did not start: %s\n",
                     daemon.log().c_str());
        return 1;
    }
    desktop = &daemon;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.path()));
    qputenv("DISPLAY", QByteArray::fromStdString(xvfb.display()));
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QT_QPA_PLATFORMTHEME", "gtk3");
    qunsetenv("WAYLAND_DISPLAY");
    Application app(argc, argv);
    ThemeSwitchTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_themeswitch.moc"
