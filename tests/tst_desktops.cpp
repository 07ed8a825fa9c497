#include "desktop.h"
#include "endtoend.h"
#include "kwindesktop.h"
#include "mutterdesktop.h"
#include "settingsbuttons.h"
#include "swaydesktop.h"
#include "xdesktop.h"

#include <QDir>
#include <QtTest>

#include <cstring>
#include <memory>

using namespace Qt::StringLiterals;
using namespace Evdev;

namespace {

using Request = Desktop::Request;

// The settings window's buttons, centres in its client area.
const QPoint FrameColourButton = colourButton(0).rect.center();
const QPoint DatePanelColourButton = colourButton(1).rect.center();
const QPoint ClosingButtonCentre = ClosingButton.rect.center();

const QString Clock = u"Varnelo"_s;
const QString Settings = u"設定"_s;
const QString ColourDialog = u"色を選択"_s;

// The rows that a desktop cannot hold by its own policy. A skipped row cannot be asked of that
// desktop at all; an expected failure runs, and fails the test once the desktop holds it.
struct Limit
{
    const char *desktop;
    const char *function;
    const char *row; // a prefix of the row's name; empty for every row
    enum { Skip, ExpectFail } kind;
    const char *reason;
};

const Limit Limits[] = {
        {"sway", "titleBarOffersOnlyClose", "", Limit::Skip,
         "sway's title bars carry no buttons, and sway has no window menu"},
        {"sway", "maximiseAndMinimiseLeaveTheWindowAsItIs", "", Limit::Skip,
         "sway has no maximise or minimise; a window of one size floats at that size"},
        {"kwin", "titleBarOffersOnlyClose", "", Limit::ExpectFail,
         "kwin offers to minimise any Wayland window: the protocol gives a client no say"},
        {"kwin", "maximiseAndMinimiseLeaveTheWindowAsItIs", "clock, maximise button", Limit::Skip,
         "kwin draws no maximise button for a window that cannot be maximised"},
        {"kwin", "maximiseAndMinimiseLeaveTheWindowAsItIs", "settings, maximise button",
         Limit::Skip, "kwin draws no maximise button for a window that cannot be maximised"},
        {"kwin", "maximiseAndMinimiseLeaveTheWindowAsItIs", "clock, minimise", Limit::ExpectFail,
         "kwin minimises any Wayland window on request: the protocol gives a client no say"},
        {"kwin", "maximiseAndMinimiseLeaveTheWindowAsItIs", "settings, minimise", Limit::ExpectFail,
         "kwin minimises any Wayland window on request: the protocol gives a client no say"},
        {"metacity", "maximiseAndMinimiseLeaveTheWindowAsItIs", "clock, minimise action",
         Limit::ExpectFail,
         "metacity honours an iconify request (WM_CHANGE_STATE, as pagers send it) whatever "
         "actions the window allows"},
        {"metacity", "maximiseAndMinimiseLeaveTheWindowAsItIs", "settings, minimise action",
         Limit::ExpectFail,
         "metacity honours an iconify request (WM_CHANGE_STATE, as pagers send it) whatever "
         "actions the window allows"},
        {"xfwm4", "maximiseAndMinimiseLeaveTheWindowAsItIs", "clock, minimise action",
         Limit::ExpectFail,
         "xfwm4 honours an iconify request (WM_CHANGE_STATE, as pagers send it) whatever "
         "actions the window allows"},
        {"xfwm4", "maximiseAndMinimiseLeaveTheWindowAsItIs", "settings, minimise action",
         Limit::ExpectFail,
         "xfwm4 honours an iconify request (WM_CHANGE_STATE, as pagers send it) whatever "
         "actions the window allows"},
        {"sway", "settingsWindowStaysUnderItsDialog", "", Limit::ExpectFail,
         "a fault of the program's to mend: on Wayland the desktop's close reaches the window "
         "under a modal dialog, and it closes with its dialog"},
        {"kwin", "settingsWindowStaysUnderItsDialog", "", Limit::ExpectFail,
         "a fault of the program's to mend: on Wayland the desktop's close reaches the window "
         "under a modal dialog, and it closes with its dialog"},
        {"mutter", "maximiseAndMinimiseLeaveTheWindowAsItIs", "clock, maximise button", Limit::Skip,
         "mutter draws no maximise button for a window that cannot be maximised"},
        {"mutter", "maximiseAndMinimiseLeaveTheWindowAsItIs", "settings, maximise button",
         Limit::Skip, "mutter draws no maximise button for a window that cannot be maximised"},
        {"metacity", "maximiseAndMinimiseLeaveTheWindowAsItIs", "clock, maximise button",
         Limit::Skip, "metacity draws no maximise button for a window that cannot be maximised"},
        {"metacity", "maximiseAndMinimiseLeaveTheWindowAsItIs", "settings, maximise button",
         Limit::Skip, "metacity draws no maximise button for a window that cannot be maximised"},
        {"xfwm4", "maximiseAndMinimiseLeaveTheWindowAsItIs", "clock, maximise button", Limit::Skip,
         "xfwm4 draws no maximise button for a window that cannot be maximised"},
        {"xfwm4", "maximiseAndMinimiseLeaveTheWindowAsItIs", "settings, maximise button",
         Limit::Skip, "xfwm4 draws no maximise button for a window that cannot be maximised"},
};

std::unique_ptr<Desktop> makeDesktop(const QString &name)
{
    if (name == u"sway")
        return std::make_unique<SwayDesktop>();
    if (name == u"mutter")
        return std::make_unique<MutterDesktop>();
    if (name == u"kwin")
        return std::make_unique<KWinDesktop>();
    if (name == u"metacity" || name == u"xfwm4")
        return std::make_unique<XDesktop>(name);
    return nullptr;
}

} // namespace

// The real program on one desktop, named on the command line, through that desktop's own
// seat and window management. Every desktop runs the same rows.
class DesktopsTest : public QObject
{
    Q_OBJECT

public:
    explicit DesktopsTest(const QString &name)
        : m_name(name)
        , m_desktop(makeDesktop(name))
    {
    }

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void clockWindow();
    void titleBarOffersOnlyClose_data();
    void titleBarOffersOnlyClose();
    void framePressOpensSettings_data();
    void framePressOpensSettings();
    void panelPressOpensNothing_data();
    void panelPressOpensNothing();
    void pressOnClockLeavesSettingsInFront_data();
    void pressOnClockLeavesSettingsInFront();
    void menuKeysOpenSettings_data();
    void menuKeysOpenSettings();
    void maximiseAndMinimiseLeaveTheWindowAsItIs_data();
    void maximiseAndMinimiseLeaveTheWindowAsItIs();
    void colourDialog();
    void settingsWindowStaysUnderItsDialog();
    void closingButtonClosesSettings();
    void closingClockThenSettingsEndsProgram_data();
    void closingClockThenSettingsEndsProgram();

private:
    // This row's entry in the table of limits, or none.
    const Limit *limit() const;
    // Opens the settings window with a press on the clock's frame and puts it beside the clock.
    void openSettings();
    // A colour typed into the open colour dialog's HTML field, then the closing key.
    void typeColour(const QList<uint> &digits, uint closingKey);
    // Whether the program ends within ms; one that has already ended, and been seen to while
    // the desktop was asked something, counts (waitForFinished alone says false then).
    bool programEnds(int ms);

    QString m_name;
    std::unique_ptr<Desktop> m_desktop;
    QProcess m_program;
};

const Limit *DesktopsTest::limit() const
{
    const char *function = QTest::currentTestFunction();
    const char *row = QTest::currentDataTag() ? QTest::currentDataTag() : "";
    for (const Limit &limit : Limits)
        if (m_name == QLatin1String(limit.desktop) && std::strcmp(function, limit.function) == 0
            && std::strncmp(row, limit.row, std::strlen(limit.row)) == 0)
            return &limit;
    return nullptr;
}

#define CHECK_LIMIT_SKIP() \
    do { \
        if (const Limit *l = limit(); l && l->kind == Limit::Skip) \
            QSKIP(l->reason); \
    } while (false)

// openSettings() for a row, which ends where it failed.
#define OPEN_SETTINGS() \
    do { \
        openSettings(); \
        if (QTest::currentTestFailed()) \
            return; \
    } while (false)

void DesktopsTest::initTestCase()
{
    QVERIFY2(m_desktop, qPrintable(u"no such desktop: %1"_s.arg(m_name)));
    m_desktop->start();
}

void DesktopsTest::init()
{
    m_desktop->launch(m_program, QStringLiteral(VARNELO_BINARY));
    QVERIFY2(waitFor([&] { return m_desktop->window(Clock).active; }), "no active clock window");
    m_desktop->place(Clock, QPoint(40, 80));
}

void DesktopsTest::cleanup()
{
    m_program.kill();
    m_program.waitForFinished();
    // The next program starts among none of these windows.
    QVERIFY(waitFor([&] {
        return m_desktop->windows(Clock).isEmpty() && m_desktop->windows(Settings).isEmpty();
    }));
}

void DesktopsTest::cleanupTestCase()
{
    if (m_desktop)
        m_desktop->stop();
}

void DesktopsTest::openSettings()
{
    m_desktop->press(m_desktop->window(Clock).client.topLeft() + QPoint(2, 2));
    QVERIFY2(waitFor([&] { return m_desktop->window(Settings).active; }),
             "no active settings window");
    m_desktop->place(Settings, QPoint(300, 80));
}

void DesktopsTest::clockWindow()
{
    const Desktop::Window clock = m_desktop->window(Clock);
    QVERIFY(clock.found);
    QCOMPARE(clock.client.size(), QSize(89, 61));
}

void DesktopsTest::titleBarOffersOnlyClose_data()
{
    QTest::addColumn<QString>("title");
    QTest::newRow("clock") << Clock;
    QTest::newRow("settings") << Settings;
}

void DesktopsTest::titleBarOffersOnlyClose()
{
    CHECK_LIMIT_SKIP();
    QFETCH(QString, title);
    if (title == Settings)
        OPEN_SETTINGS();
    // What the desktop makes of the window's hints: the buttons of its title bar, its window
    // menu, a taskbar's entries.
    Desktop::Actions actions;
    QVERIFY(waitFor([&] { return (actions = m_desktop->actions(title)).close; }));
    if (const Limit *l = limit())
        QEXPECT_FAIL("", l->reason, Continue);
    QVERIFY(!actions.minimise);
    QVERIFY(!actions.maximise);
    // Nor a resize of the settings window, which is of one size. (Where the desktop leaves
    // the clock resizable, its panels stay as they are.)
    if (title == Settings)
        QVERIFY(!actions.resize);
}

void DesktopsTest::framePressOpensSettings_data()
{
    QTest::addColumn<uint>("button");
    QTest::addColumn<QPoint>("at");
    QTest::newRow("left button, top-left corner") << ButtonLeft << QPoint(0, 0);
    QTest::newRow("right button, beside the time panel") << ButtonRight << QPoint(3, 40);
    QTest::newRow("middle button, between the panels") << ButtonMiddle << QPoint(44, 29);
    QTest::newRow("left button, right edge") << ButtonLeft << QPoint(88, 30);
    QTest::newRow("left button, bottom edge") << ButtonLeft << QPoint(44, 60);
    QTest::newRow("middle button, bottom edge") << ButtonMiddle << QPoint(44, 60);
    QTest::newRow("right button, bottom-right corner") << ButtonRight << QPoint(88, 60);
}

void DesktopsTest::framePressOpensSettings()
{
    QFETCH(uint, button);
    QFETCH(QPoint, at);
    m_desktop->press(m_desktop->window(Clock).client.topLeft() + at, button);
    QVERIFY2(waitFor([&] { return m_desktop->window(Settings).active; }),
             "no active settings window");
    QCOMPARE(m_desktop->window(Settings).client.size(), QSize(119, 300));
    QCOMPARE(m_desktop->windows(Settings).size(), 1);
}

void DesktopsTest::panelPressOpensNothing_data()
{
    QTest::addColumn<QPoint>("at");
    QTest::newRow("date panel") << QPoint(44, 15);
    QTest::newRow("time panel") << QPoint(44, 44);
}

void DesktopsTest::panelPressOpensNothing()
{
    QFETCH(QPoint, at);
    m_desktop->press(m_desktop->window(Clock).client.topLeft() + at);
    m_desktop->sync();
    // Nothing in the program shows that it has handled the press, and where the close below
    // overtakes it, the program ends with the press unhandled, whatever the press would have
    // done. There the press gets the time a settings window takes to show.
    if (m_desktop->closeOvertakesInput())
        QVERIFY2(!waitFor([&] { return m_desktop->window(Settings).found; }, 1500),
                 "the press on the panel opened the settings window");
    // Elsewhere the close comes after the press, so the program has handled the press when it
    // closes the clock: with no other window open, it ends.
    m_desktop->close(Clock);
    const bool ended = programEnds(15000);
    QVERIFY2(ended,
             ended ? ""
                   : qPrintable(
                           u"the program still runs, the clock %1, the settings window %2"_s.arg(
                                   m_desktop->window(Clock).found ? u"open"_s : u"closed"_s,
                                   m_desktop->window(Settings).found ? u"open"_s : u"closed"_s)));
    QCOMPARE(m_program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_program.exitCode(), 0);
}

void DesktopsTest::pressOnClockLeavesSettingsInFront_data()
{
    QTest::addColumn<bool>("clockActive");
    QTest::newRow("settings window active") << false;
    QTest::newRow("clock active") << true;
}

void DesktopsTest::pressOnClockLeavesSettingsInFront()
{
    QFETCH(bool, clockActive);
    OPEN_SETTINGS();
    if (clockActive) {
        m_desktop->activate(Clock);
        QVERIFY(waitFor([&] { return m_desktop->window(Clock).active; }));
    }
    // The second press: the one settings window comes to the front and takes the focus.
    m_desktop->press(m_desktop->window(Clock).client.topLeft() + QPoint(2, 2));
    QVERIFY2(waitFor([&] {
                 const Desktop::Window settings = m_desktop->window(Settings);
                 return settings.active && settings.stacking >= m_desktop->window(Clock).stacking;
             }),
             "the settings window is not active and in front after the press on the clock");
    QCOMPARE(m_desktop->windows(Settings).size(), 1);
    // A press on the time panel asks for nothing: the focus it gives the clock stays there.
    // Had anything still been due from the frame press, it would come before the sync.
    m_desktop->press(m_desktop->window(Clock).client.topLeft() + QPoint(44, 44));
    QVERIFY(waitFor([&] { return m_desktop->window(Clock).active; }));
    m_desktop->sync();
    QVERIFY(m_desktop->window(Clock).active);
}

void DesktopsTest::menuKeysOpenSettings_data()
{
    QTest::addColumn<QList<Chord>>("chords");
    QTest::newRow("Menu") << QList<Chord>{{KeyMenu}};
    QTest::newRow("Shift+F10") << QList<Chord>{{KeyLeftShift, KeyF10}};
}

void DesktopsTest::menuKeysOpenSettings()
{
    QFETCH(QList<Chord>, chords);
    m_desktop->keys(chords);
    QVERIFY2(waitFor([&] { return m_desktop->window(Settings).active; }),
             "no active settings window");
    // From the clock again (a press on its time panel activates it and opens nothing): the
    // same window comes to the front, active.
    m_desktop->place(Settings, QPoint(300, 80));
    m_desktop->press(m_desktop->window(Clock).client.topLeft() + QPoint(44, 44));
    QVERIFY(waitFor([&] { return m_desktop->window(Clock).active; }));
    m_desktop->keys(chords);
    QVERIFY2(waitFor([&] {
                 const Desktop::Window settings = m_desktop->window(Settings);
                 return settings.active && settings.stacking >= m_desktop->window(Clock).stacking;
             }),
             "the settings window is not active and in front after the second key");
    QCOMPARE(m_desktop->windows(Settings).size(), 1);
}

void DesktopsTest::maximiseAndMinimiseLeaveTheWindowAsItIs_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<Request>("request");
    const struct
    {
        const char *name;
        Request request;
    } requests[] = {
            {"maximise key", Request::MaximiseKey},
            {"maximise by title-bar double click", Request::MaximiseDoubleClick},
            {"maximise button", Request::MaximiseButton},
            {"maximise action", Request::MaximiseAction},
            {"minimise key", Request::MinimiseKey},
            {"minimise action", Request::MinimiseAction},
    };
    for (const QString &title : {Clock, Settings})
        for (const auto &request : requests)
            QTest::addRow("%s, %s", title == Clock ? "clock" : "settings", request.name)
                    << title << request.request;
}

void DesktopsTest::maximiseAndMinimiseLeaveTheWindowAsItIs()
{
    CHECK_LIMIT_SKIP();
    QFETCH(QString, title);
    QFETCH(Request, request);
    if (title == Settings) {
        m_desktop->keys({{KeyMenu}});
        QVERIFY2(waitFor([&] { return m_desktop->window(Settings).active; }),
                 "no active settings window");
        m_desktop->place(Settings, QPoint(300, 80));
    }
    const Desktop::Window before = m_desktop->window(title);
    QVERIFY(before.active);
    m_desktop->request(title, request);
    m_desktop->sync();
    const Desktop::Window after = m_desktop->window(title);
    if (const Limit *l = limit())
        QEXPECT_FAIL("", l->reason, Continue);
    QVERIFY(!after.minimised);
    QVERIFY(!after.maximised);
    QCOMPARE(after.client, before.client);
}

void DesktopsTest::typeColour(const QList<uint> &digits, uint closingKey)
{
    QList<Chord> chords{{KeyLeftAlt, KeyH}, {KeyLeftCtrl, KeyA}, {KeyLeftShift, Key3}};
    for (const uint digit : digits)
        chords.append(Chord{digit});
    chords.append(Chord{closingKey});
    m_desktop->keys(chords);
}

void DesktopsTest::colourDialog()
{
    OPEN_SETTINGS();
    const QRect clock = m_desktop->window(Clock).client;
    const QRect settings = m_desktop->window(Settings).client;
    // kwin takes its pictures with an effect that needs OpenGL, which a headless kwin 6 may
    // lack: the dialog's steps still run there, and only the colour on the screen goes unseen.
    const QImage before = m_desktop->screenshot();
    const bool pictures = !before.isNull();
    const QRect datePanel = QRect(clock.topLeft() + QPoint(6, 8), QSize(77, 15));
    const QRect timePanel = QRect(clock.topLeft() + QPoint(8, 32), QSize(73, 25));
    const QRgb orange = qRgb(0xff, 0x80, 0x00);
    if (pictures)
        QVERIFY(before.pixel(clock.topLeft()) != orange);

    // The date panel's dialog, opened with a press, then moved off the settings window.
    m_desktop->press(settings.topLeft() + DatePanelColourButton);
    QVERIFY2(waitFor([&] { return m_desktop->window(ColourDialog).active; }),
             "no active colour dialog");
    m_desktop->place(ColourDialog, QPoint(450, 300));
    QVERIFY(!m_desktop->window(ColourDialog).client.intersects(settings));
    // Modal to the settings window: a press on its frame colour button opens nothing. (Some
    // desktops move the focus there all the same; the desktop's activation takes it back.)
    m_desktop->press(settings.topLeft() + FrameColourButton, ButtonLeft, true);
    m_desktop->sync();
    QCOMPARE(m_desktop->windows(ColourDialog).size(), 1);
    m_desktop->activate(ColourDialog);
    // A colour typed, then Escape: Cancel.
    typeColour({Key0, Key0, Key8, Key0, KeyF, KeyF}, KeyEscape);
    QVERIFY2(waitFor([&] { return m_desktop->windows(ColourDialog).isEmpty(); }),
             "a colour dialog is still open: the press opened another one");

    // The frame's dialog, and OK with a colour: the frame changes on the screen, and nothing
    // else, the date panel that was cancelled before included.
    m_desktop->press(settings.topLeft() + FrameColourButton);
    QVERIFY2(waitFor([&] { return m_desktop->window(ColourDialog).active; }),
             "no active colour dialog");
    m_desktop->place(ColourDialog, QPoint(450, 300));
    typeColour({KeyF, KeyF, Key8, Key0, Key0, Key0}, KeyEnter);
    if (!pictures) {
        QVERIFY2(waitFor([&] { return m_desktop->windows(ColourDialog).isEmpty(); }),
                 "the colour dialog is still open after OK");
        QSKIP("this desktop took no screenshot: the colour on the screen is not checked");
    }
    QImage after;
    QVERIFY2(waitFor([&] {
                 return (after = m_desktop->screenshot()).pixel(clock.topLeft()) == orange;
             }),
             "the frame did not turn orange");
    for (const QPoint at : {QPoint(88, 30), QPoint(44, 60), QPoint(88, 60), QPoint(44, 29)})
        QCOMPARE(after.pixel(clock.topLeft() + at), orange);
    QCOMPARE(after.copy(datePanel), before.copy(datePanel));
    // The time panel's text may have turned to a new minute meanwhile: its face and no orange.
    QCOMPARE(after.pixel(timePanel.topLeft() + QPoint(2, 2)),
             before.pixel(timePanel.topLeft() + QPoint(2, 2)));
    for (int y = timePanel.top(); y <= timePanel.bottom(); ++y)
        for (int x = timePanel.left(); x <= timePanel.right(); ++x)
            QVERIFY2(after.pixel(x, y) != orange, "the time panel turned orange");
    const QString shot = QDir::temp().filePath(u"varnelo-%1-colour.png"_s.arg(m_name));
    after.save(shot);
    qInfo("screenshot: %s", qPrintable(shot));
}

void DesktopsTest::settingsWindowStaysUnderItsDialog()
{
    OPEN_SETTINGS();
    m_desktop->press(m_desktop->window(Settings).client.topLeft() + DatePanelColourButton);
    QVERIFY2(waitFor([&] { return m_desktop->window(ColourDialog).active; }),
             "no active colour dialog");
    // The desktop's close of the window under the dialog is turned down, and the window is
    // still there once the dialog has gone. (The sync lets the request reach the window before
    // the keys that end the dialog.)
    m_desktop->close(Settings);
    m_desktop->sync();
    if (const Limit *l = limit())
        QEXPECT_FAIL("", l->reason, Abort);
    QVERIFY2(m_desktop->window(Settings).found, "the settings window closed under its dialog");
    m_desktop->activate(ColourDialog);
    m_desktop->keys({{KeyEscape}});
    QVERIFY2(waitFor([&] { return m_desktop->windows(ColourDialog).isEmpty(); }),
             "the colour dialog is still open after Escape");
    m_desktop->sync();
    QVERIFY2(m_desktop->window(Settings).found, "the settings window closed with its dialog");
    QCOMPARE(m_program.state(), QProcess::Running);
}

bool DesktopsTest::programEnds(int ms)
{
    return m_program.state() == QProcess::NotRunning || m_program.waitForFinished(upTo(ms));
}

void DesktopsTest::closingButtonClosesSettings()
{
    OPEN_SETTINGS();
    m_desktop->press(m_desktop->window(Settings).client.topLeft() + ClosingButtonCentre);
    QVERIFY2(waitFor([&] { return m_desktop->windows(Settings).isEmpty(); }),
             "the settings window is still open");
    QVERIFY(m_desktop->window(Clock).found);
    QCOMPARE(m_program.state(), QProcess::Running);
}

void DesktopsTest::closingClockThenSettingsEndsProgram_data()
{
    QTest::addColumn<bool>("closingButton");
    QTest::newRow("settings closed by the desktop") << false;
    QTest::newRow("settings closed by its closing button") << true;
}

void DesktopsTest::closingClockThenSettingsEndsProgram()
{
    QFETCH(bool, closingButton);
    OPEN_SETTINGS();
    m_desktop->close(Clock);
    QVERIFY2(waitFor([&] { return m_desktop->windows(Clock).isEmpty(); }),
             "the clock is still open");
    QCOMPARE(m_program.state(), QProcess::Running);
    QVERIFY(m_desktop->window(Settings).found);
    if (closingButton)
        m_desktop->press(m_desktop->window(Settings).client.topLeft() + ClosingButtonCentre);
    else
        m_desktop->close(Settings);
    QVERIFY2(programEnds(15000), "the program still runs");
    QCOMPARE(m_program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_program.exitCode(), 0);
}

// tst_desktops DESKTOP [Qt Test's arguments]: sway, mutter, kwin, metacity or xfwm4.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2 || argv[1][0] == '-') {
        qCritical("usage: %s sway|mutter|kwin|metacity|xfwm4 [Qt Test's arguments]", argv[0]);
        return 2;
    }
    DesktopsTest test(QString::fromLocal8Bit(argv[1]));
    // Qt Test's own arguments follow the desktop's name.
    argv[1] = argv[0];
    return QTest::qExec(&test, argc - 1, argv + 1);
}

#include "tst_desktops.moc"
