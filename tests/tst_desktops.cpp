#include "desktop.h"
#include "endtoend.h"
#include "kwindesktop.h"
#include "mutterdesktop.h"
#include "portalsession.h"
#include "settingsbuttons.h"
#include "swaydesktop.h"
#include "xdesktop.h"

#include <QDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using namespace Evdev;

namespace {

using Request = Desktop::Request;

// The settings window's buttons, centres in its client area.
const QPoint FrameColourButton = colourButton(0).rect.center();
const QPoint DatePanelColourButton = colourButton(1).rect.center();
const QPoint TimePanelColourButton = colourButton(2).rect.center();
const QPoint ClosingButtonCentre = ClosingButton.rect.center();

constexpr double FractionalScale = 1.75;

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

// How many pixels of a colour an area of the screen shows.
int pixelsOf(QRgb colour, const QImage &shot)
{
    int count = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            count += shot.pixel(x, y) == colour;
    return count;
}

// Where the colour dialog's screen picker stands, or would stand: right under the basic colours,
// whose lowest left well is Qt's blue violet.
std::optional<QPoint> pickerPlace(const QImage &dialog)
{
    const QRgb lowestLeft = qRgb(0x55, 0x00, 0xff);
    QRect well;
    for (int y = 0; y < dialog.height(); ++y)
        for (int x = 0; x < dialog.width(); ++x)
            if (dialog.pixel(x, y) == lowestLeft)
                well |= QRect(x, y, 1, 1);
    if (well.isEmpty())
        return std::nullopt;
    return QPoint(well.left() + 100, well.bottom() + 20);
}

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
    void panelBordersEvenAtAFractionalScale();
    void screenPicker_data();
    void screenPicker();
    void closingButtonClosesSettings();
    void closingClockThenSettingsEndsProgram_data();
    void closingClockThenSettingsEndsProgram();

private:
    // This row's entry in the table of limits, or none.
    const Limit *limit() const;
    // Opens the settings window with a press on the clock's frame and puts it beside the clock.
    void openSettings();
    // Opens the colour dialog with a press on that button of the settings window, and puts it
    // beside both windows.
    void openColourDialog(const QPoint &button);
    // A colour typed into the open colour dialog's HTML field, then the closing key if any.
    void typeColour(const QList<uint> &digits, uint closingKey = 0);
    // Whether the program ends within ms; one that has already ended, and been seen to while
    // the desktop was asked something, counts (waitForFinished alone says false then).
    bool programEnds(int ms);
    // Waits for the settings window to be the active one; where it is not, the failure tells
    // whether it opened without the focus or not at all, with a picture of the screen.
    void expectActiveSettings(const char *after);

    QString m_name;
    std::unique_ptr<Desktop> m_desktop;
    QProcess m_program;
    // The desktop portal's front end with the tests' back end, for the screen picker's rows.
    PortalSession m_portal;
    // The row's program runs at FractionalScale.
    bool m_scaled = false;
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

// openColourDialog() for a row, which ends where it failed.
#define OPEN_COLOUR_DIALOG(button) \
    do { \
        openColourDialog(button); \
        if (QTest::currentTestFailed()) \
            return; \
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
    QVERIFY2(m_portal.startBus() && m_portal.startBackend(), qPrintable(m_portal.error()));
}

void DesktopsTest::init()
{
    // The program has the portal's bus only in the rows about it, as elsewhere no bus.
    const bool portalRow = std::strcmp(QTest::currentTestFunction(), "screenPicker") == 0;
    m_desktop->sessionBus = portalRow ? m_portal.address() : QString();
    m_scaled = std::strcmp(QTest::currentTestFunction(), "panelBordersEvenAtAFractionalScale") == 0
            && m_desktop->setScale(FractionalScale);
    m_desktop->launch(m_program, QStringLiteral(VARNELO_BINARY));
    QVERIFY2(waitFor([&] { return m_desktop->window(Clock).active; }), "no active clock window");
    m_desktop->place(Clock, QPoint(40, 80));
}

void DesktopsTest::cleanup()
{
    m_program.kill();
    m_program.waitForFinished();
    if (m_scaled)
        QVERIFY(m_desktop->setScale(1));
    m_scaled = false;
    // The next program starts among none of these windows.
    QVERIFY(waitFor([&] {
        return m_desktop->windows(Clock).isEmpty() && m_desktop->windows(Settings).isEmpty();
    }));
}

void DesktopsTest::cleanupTestCase()
{
    m_portal.stop();
    if (m_desktop)
        m_desktop->stop();
}

void DesktopsTest::openSettings()
{
    m_desktop->press(m_desktop->window(Clock).client.topLeft() + QPoint(2, 2));
    expectActiveSettings("press");
    if (QTest::currentTestFailed())
        return;
    m_desktop->place(Settings, QPoint(300, 80));
}

void DesktopsTest::expectActiveSettings(const char *after)
{
    if (waitFor([&] { return m_desktop->window(Settings).active; }))
        return;
    const QList<Desktop::Window> settings = m_desktop->windows(Settings);
    const Desktop::Window clock = m_desktop->window(Clock);
    const auto described = [](const Desktop::Window &window) {
        if (!window.found)
            return u"not open"_s;
        return u"%1 at %2,%3 %4x%5, stacking %6"_s.arg(window.active ? u"active"_s : u"inactive"_s)
                .arg(window.client.x())
                .arg(window.client.y())
                .arg(window.client.width())
                .arg(window.client.height())
                .arg(window.stacking);
    };
    const QString shot = QDir::temp().filePath(u"varnelo-%1-%2-no-settings.png"_s.arg(
            m_name, QString::fromLatin1(QTest::currentTestFunction())));
    const QImage picture = m_desktop->screenshot();
    const bool saved = !picture.isNull() && picture.save(shot);
    QFAIL(qPrintable(
            u"no active settings window after the %1: %2 settings windows (%3), the clock "
            "%4, the program %5; picture %6"_s.arg(QString::fromLatin1(after))
                    .arg(settings.size())
                    .arg(settings.isEmpty() ? u"not open"_s : described(settings.first()))
                    .arg(described(clock))
                    .arg(m_program.state() == QProcess::Running ? u"running"_s : u"ended"_s)
                    .arg(saved ? shot : u"none taken"_s)));
}

void DesktopsTest::openColourDialog(const QPoint &button)
{
    m_desktop->press(m_desktop->window(Settings).client.topLeft() + button);
    QVERIFY2(waitFor([&] { return m_desktop->window(ColourDialog).active; }),
             "no active colour dialog");
    m_desktop->place(ColourDialog, QPoint(450, 300));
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
    expectActiveSettings("press");
    if (QTest::currentTestFailed())
        return;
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
    expectActiveSettings("keys");
    if (QTest::currentTestFailed())
        return;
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
        expectActiveSettings("keys");
        if (QTest::currentTestFailed())
            return;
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
    if (closingKey)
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
    OPEN_COLOUR_DIALOG(DatePanelColourButton);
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
    OPEN_COLOUR_DIALOG(FrameColourButton);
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

// Both panels' borders the same whole number of device pixels on every side at a scale where a
// logical pixel is not one, wherever the date puts the date panel.
void DesktopsTest::panelBordersEvenAtAFractionalScale()
{
    if (!m_scaled)
        QSKIP("this desktop's scale is not set here");
#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
    if (m_name == u"sway")
        QSKIP("Qt before 6.5 draws a Wayland window at whole scales only, which sway shrinks");
#endif
    // The picture is the screen as the desktop composites it. Where a window's logical place
    // falls between the screen's pixels (at 1.75, y 50 is row 87.5), the compositor may draw
    // the clock's buffer a row short or long, blended, and an even drawing would read uneven.
    // At a place whose product with the scale is whole, the picture holds the clock's own
    // pixels one for one, wherever the desktop had put the window.
    const double picture = m_desktop->pictureScale();
    const auto whole = [&](int logical) { return std::fmod(logical * picture, 1.0) == 0; };
    int step = 1;
    while (step < 100 && !whole(step))
        ++step;
    QVERIFY(whole(step));
    if (step > 1) {
        const QPoint now = m_desktop->window(Clock).client.topLeft();
        const QPoint place((now.x() / step + 1) * step, (now.y() / step + 1) * step);
        m_desktop->place(Clock, place);
        QCOMPARE(m_desktop->window(Clock).client.topLeft(), place);
    }
    const QRect client = m_desktop->window(Clock).client;
    QVERIFY(whole(client.left()) && whole(client.top()));
    const QPoint origin(qRound(client.left() * picture), qRound(client.top() * picture));
    // Device pixels of the clock's own scale, from its logical ones.
    const auto at = [&](double x, double y) {
        return origin + QPoint(qRound(x * FractionalScale), qRound(y * FractionalScale));
    };
    const QImage shot = m_desktop->screenshot();
    QVERIFY(!shot.isNull());
    // The border's width where a line from `from` in `step` first meets it: the pixels nearer
    // the border's grey than the frame's, which a compositor that scales the window a little
    // blends at an edge.
    const auto border = [&](QPoint from, QPoint step) {
        const int frame = qGray(shot.pixel(from));
        int darkest = frame;
        for (int i = 0; i < 16; ++i)
            darkest = std::min(darkest, qGray(shot.pixel(from + i * step)));
        const auto dark = [&](QPoint p) { return qGray(shot.pixel(p)) < (frame + darkest) / 2; };
        QPoint p = from;
        for (int i = 0; i < 16 && !dark(p); ++i)
            p += step;
        int width = 0;
        for (; dark(p) && width < 10; p += step)
            ++width;
        return width;
    };
    const QPoint right(1, 0), left(-1, 0), down(0, 1), up(0, -1);
    // Lines across each panel's middle from the frame inwards; the up-and-down lines go near
    // each panel's left edge, clear of its centred text.
    const int dateLeft = border(at(1, 15), right), dateRight = border(at(88, 15), left);
    // Near the date panel's left edge, which the date's width decides.
    QPoint dateEdge = at(1, 15);
    while (qGray(shot.pixel(dateEdge)) > qGray(shot.pixel(at(1, 15))) - 40)
        dateEdge += right;
    const int dateX = dateEdge.x() + 3 * qRound(FractionalScale);
    const int dateTop = border(QPoint(dateX, at(0, 1).y()), down);
    const int dateBottom = border(QPoint(dateX, at(0, 28).y()), up);
    const int timeLeft = border(at(1, 44), right), timeRight = border(at(88, 44), left);
    const int timeTop = border(at(12, 28), down), timeBottom = border(at(12, 60), up);
    const QList<int> sides{dateTop, dateRight, dateBottom, dateLeft,
                           timeTop, timeRight, timeBottom, timeLeft};
    const QString shotName = QDir::temp().filePath(u"varnelo-%1-scale.png"_s.arg(m_name));
    shot.copy(QRect(origin, client.size() * picture)).save(shotName);
    const QList<int> even(8, qRound(FractionalScale));
    QVERIFY2(sides == even,
             qPrintable(u"date panel %1, %2, %3, %4 and time panel %5, %6, %7, %8 device pixels "
                        "(top, right, bottom, left); picture %9"_s.arg(sides[0])
                                .arg(sides[1])
                                .arg(sides[2])
                                .arg(sides[3])
                                .arg(sides[4])
                                .arg(sides[5])
                                .arg(sides[6])
                                .arg(sides[7])
                                .arg(shotName)));
}

void DesktopsTest::screenPicker_data()
{
    QTest::addColumn<QString>("answer"); // the portal's; none: no portal runs
    QTest::addColumn<QString>("taken"); // portal, pixel or none

    const bool x11 = m_name == u"metacity" || m_name == u"xfwm4";
    QTest::newRow("without a portal") << QString() << (x11 ? u"pixel"_s : u"none"_s);
    QTest::newRow("portal, a colour picked") << u"colour 0.2 0.4 1"_s << u"portal"_s;
    QTest::newRow("portal, cancelled") << u"cancel"_s << u"none"_s;
    QTest::newRow("portal, no answer") << u"never"_s << u"none"_s;
}

// Qt's colour dialog offers its screen picker only where the colour under the pointer can be
// read: through the portal, and on X11 from the screen; elsewhere (an X client of a Wayland
// desktop, a Wayland client) it is not offered, and never gives a colour it did not read.
void DesktopsTest::screenPicker()
{
    QFETCH(QString, answer);
    QFETCH(QString, taken);

    if (answer.isEmpty()) {
        m_portal.stopFrontEnd();
    } else {
        QVERIFY2(m_portal.startFrontEnd() && m_portal.answer(answer), qPrintable(m_portal.error()));
    }
    OPEN_SETTINGS();
    const QRect clock = m_desktop->window(Clock).client;
    // Without pictures (a headless kwin 6 has no OpenGL for them) only the portal's rows run,
    // to the portal's question, through the picker's key.
    const bool pictures = !m_desktop->screenshot().isNull();
    if (!pictures && answer.isEmpty())
        QSKIP("this desktop took no screenshot: whether the picker is there is not seen");
    const QRgb orange = qRgb(0xff, 0x80, 0x00), green = qRgb(0x00, 0xff, 0x00),
               portal = qRgb(0x33, 0x66, 0xff);
    // Inside the time panel's border, beside its text.
    const QPoint timePanel = clock.topLeft() + QPoint(11, 35);

    if (taken == u"pixel") {
        // The frame orange first, the colour to be read from the screen.
        OPEN_COLOUR_DIALOG(FrameColourButton);
        typeColour({KeyF, KeyF, Key8, Key0, Key0, Key0}, KeyEnter);
        QVERIFY2(waitFor([&] { return m_desktop->windows(ColourDialog).isEmpty(); }),
                 "the colour dialog is still open after OK");
    }
    // The time panel's dialog, green typed in.
    OPEN_COLOUR_DIALOG(TimePanelColourButton);
    QSignalSpy asked(&m_portal, &PortalSession::asked);
    typeColour({Key0, Key0, KeyF, KeyF, Key0, Key0});
    const QRect dialog = m_desktop->window(ColourDialog).client;
    int greenBefore = 0, portalBefore = 0;
    if (pictures) {
        QImage shot;
        QVERIFY2(waitFor([&] {
                     shot = m_desktop->screenshot().copy(dialog);
                     return pixelsOf(green, shot) >= 2000 && pickerPlace(shot);
                 }),
                 "the dialog does not show the typed colour");
        // The picker pressed where it stands, or would: where it is not offered, the press
        // falls on the dialog's empty face. (Its key, Alt+P, clicks only a moment later.)
        const std::optional<QPoint> picker = pickerPlace(shot);
        // The colours' spectrum shows some of each colour too: the colour shown is what changes.
        greenBefore = pixelsOf(green, shot);
        portalBefore = pixelsOf(portal, shot);
        QVERIFY2(picker, "no basic colours in the dialog");
        m_desktop->press(dialog.topLeft() + *picker);
    } else {
        m_desktop->keys({{KeyLeftAlt, KeyP}});
    }

    QRgb expected = green;
    if (taken == u"pixel") {
        // Qt reads the screen under the pointer from now on; a press ends the pick there.
        QVERIFY2(waitFor([&] {
                     return pixelsOf(green, m_desktop->screenshot().copy(dialog))
                             <= greenBefore - 2000;
                 }),
                 "no pick began");
        m_desktop->press(clock.topLeft() + QPoint(2, 40), ButtonLeft, true);
        expected = orange;
    } else if (taken == u"portal" && pictures) {
        // The portal's colour shows in the dialog once its answer has come.
        QVERIFY2(waitFor([&] {
                     return pixelsOf(portal, m_desktop->screenshot().copy(dialog))
                             >= portalBefore + 2000;
                 }),
                 "the portal's colour did not show in the dialog");
        expected = portal;
    }
    if (!answer.isEmpty()) {
        QVERIFY2(waitFor([&] { return asked.count() == 1; }), "the portal was not asked");
        const QString parent = asked[0][1].toString();
        // The dialog named as the pick's parent: "x11:" and its id, through XWayland too; a
        // Wayland client names none.
        const bool wayland = m_name == u"sway" || m_name == u"kwin";
        QVERIFY2(wayland ? parent.isEmpty() : parent.startsWith(u"x11:"), qPrintable(parent));
    }
    m_desktop->keys({{KeyEnter}});
    QVERIFY2(waitFor([&] { return m_desktop->windows(ColourDialog).isEmpty(); }),
             "the colour dialog is still open after OK");
    if (!pictures)
        QSKIP("this desktop took no screenshot: the colour taken is not seen");
    QRgb shown = 0;
    const bool matched = waitFor(
            [&] { return (shown = m_desktop->screenshot().pixel(timePanel)) == expected; });
    QVERIFY2(matched,
             qPrintable(u"the time panel is %1, not %2"_s.arg(QColor(shown).name(),
                                                              QColor(expected).name())));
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
