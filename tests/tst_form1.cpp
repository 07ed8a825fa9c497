/*
 * Tests the settings window (Form1) as a user meets it: each test opens it with a press on the
 * clock window's frame, then drives its buttons, keys and colour dialog and checks the window's
 * size and flags, its layout under larger fonts, and the colours it writes into the clock (Form2).
 * init fixes the wall clock with a FixedClock and installs a ColorDialogAnswerer, which records
 * each dialog it sees (opened, openedOn, title, modality) and answers it with whatever answerWith
 * was last given; answerWith must come before the click that opens the dialog. setMeanwhile runs
 * code inside the open dialog, where windows are closed or unloaded underneath it. cleanup unloads
 * every window before dropping the answerer and clock those windows may still use.
 */
#include "app/application.h"
#include "app/windows.h"
#include "clock/colourvalue.h"
#include "clock/form2.h"
#include "clock/panellabel.h"
#include "settings/commondialog.h"
#include "settings/form1.h"
#include "testsupport.h"

#include <QColorDialog>
#include <QPushButton>
#include <QtTest>

#include <algorithm>
#include <climits>

using namespace Qt::StringLiterals;

namespace {

// Rows for each colour button with the colour target it writes.
void colourButtonRows()
{
    QTest::addColumn<int>("target");
    // One row per colour target, 0 up to ColourTargetCount - 1, named after the button that writes
    // it, so a failure names the button and not just an index.
    for (int target = 0; target < ColourTargetCount; ++target)
        QTest::newRow(colourButton(target).name) << target;
}

// Opens the settings window the user's way: a press on the clock's frame.
Form1 *openSettings()
{
    Form2 *clock = Windows::get<Form2>();
    // The clock must be shown before it can take the click.
    clock->Show();
    // (2, 2) lies in the clock's frame, left of and above both panels (the date panel starts at
    // top 8, the time panel at left 8), so the press is the frame's and not a panel's.
    QTest::mouseClick(clock, Qt::LeftButton, {}, QPoint(2, 2));
    return Windows::get<Form1>();
}

// Pure red, used both as an answer and as the colour a dialog is expected to open on.
const QColor Red(255, 0, 0);

// Counts the mouse presses a window is given.
class PressCounter : public QObject
{
public:
    // count is owned by the caller and must outlive the filter; parenting the filter to the
    // watched window deletes it with that window.
    PressCounter(int *count, QObject *parent)
        : QObject(parent)
        , m_count(count)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            ++*m_count;
        // Passing the event on to QObject::eventFilter, which returns false, lets the press still
        // reach the window, so counting changes nothing the test observes.
        return QObject::eventFilter(watched, event);
    }

private:
    int *m_count;
};

} // namespace

class Form1Test : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void windowDescription();
    void buttons_data();
    void buttons();
    void focusAndTabOrder();
    void growsUntilEveryCaptionFits_data();
    void growsUntilEveryCaptionFits();
    void enterAndEscapeDoNothing();
    void eachButtonPaintsOnlyItsTarget_data();
    void eachButtonPaintsOnlyItsTarget();
    void cancelChangesNothing_data();
    void cancelChangesNothing();
    void colourTheDialogOpensOn_data();
    void colourTheDialogOpensOn();
    void closing_data();
    void closing();
    void pickingWhileTheClockIsClosedBringsItBack();
    void clockKeepsTickingWhileTheDialogIsOpen();
    void dialogIsJapaneseAndModalToSettingsOnly();
    void desktopsCloseWhileTheDialogIsOpen_data();
    void desktopsCloseWhileTheDialogIsOpen();
    void windowsUnloadedWhileTheDialogIsOpen_data();
    void windowsUnloadedWhileTheDialogIsOpen();

private:
    // A frozen wall clock at Tuesday 5 March 2024, 9:07:42, so the texts are known: "3月5日(火)" and
    // "9:07".
    std::unique_ptr<FixedClock> m_clock;
    std::unique_ptr<ColorDialogAnswerer> m_answerer;
};

void Form1Test::init()
{
    failOnUnexpectedWarnings();
    m_clock = std::make_unique<FixedClock>(QDateTime(QDate(2024, 3, 5), QTime(9, 7, 42)));
    m_answerer = std::make_unique<ColorDialogAnswerer>();
}

void Form1Test::cleanup()
{
    // Windows go first, while the clock and answerer they may read still exist.
    Windows::unloadAll();
    m_answerer.reset();
    m_clock.reset();
}

void Form1Test::windowDescription()
{
    Form1 *settings = openSettings();
    QCOMPARE(settings->windowTitle(), u"設定"_s);
    QCOMPARE(settings->size(), QSize(119, 300));
    // Not resizable.
    QCOMPARE(settings->minimumSize(), QSize(119, 300));
    // Equal minimum and maximum sizes are what make the window one size.
    QCOMPARE(settings->maximumSize(), QSize(119, 300));
    const Qt::WindowFlags flags = settings->windowFlags();
    // Masked to the window type, so the settings window is a plain top-level Window, not a Dialog
    // or Tool.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Window);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(!settings->windowIcon().isNull());
    QVERIFY(settings->findChild<CommonDialog *>(QStringLiteral("CommonDialog1")));
    // No colour chosen yet: 0, which is also the black the first dialog opens on in
    // colourTheDialogOpensOn.
    QCOMPARE(settings->commonDialog1()->Color(), 0u);
}

void Form1Test::buttons_data()
{
    QTest::addColumn<int>("row");
    for (int row = 0; row < int(SettingsButtons.size()); ++row)
        QTest::newRow(SettingsButtons[row].name) << row;
}

void Form1Test::buttons()
{
    QFETCH(int, row);
    const SettingsButton &expected = SettingsButtons[row];

    openSettings();
    QPushButton *b = settingsButton(expected);
    QVERIFY(b);
    // Where it stands is checked where the user sees it, on the X display.
    QCOMPARE(b->text(), QString::fromUtf16(expected.caption));
    QVERIFY(!b->isDefault());
    // Neither default nor auto-default, so Return and Enter press no button;
    // enterAndEscapeDoNothing relies on this.
    QVERIFY(!b->autoDefault());
}

void Form1Test::focusAndTabOrder()
{
    Form1 *settings = openSettings();
    QVERIFY(QTest::qWaitForWindowActive(settings));
    // Command1 holds the focus as soon as the window is active.
    QCOMPARE(QApplication::focusWidget(), settingsButton("Command1"));

    // Six buttons in a cycle: Tab from Command6 wraps back to Command1.
    const char *order[] = {"Command2", "Command3", "Command4", "Command5", "Command6", "Command1"};
    for (const char *next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QLatin1String(next));
    }
}

void Form1Test::growsUntilEveryCaptionFits_data()
{
    // The font the desktop gives the buttons, as the platform theme hands it to the
    // application: to every widget, or to the buttons alone; and whether it comes while the
    // window is open.
    QTest::addColumn<bool>("buttonsOnly");
    QTest::addColumn<bool>("whileOpen");
    QTest::newRow("application font, before opening") << false << false;
    QTest::newRow("application font, while open") << false << true;
    QTest::newRow("buttons' font, while open") << true << true;
}

void Form1Test::growsUntilEveryCaptionFits()
{
    QFETCH(bool, buttonsOnly);
    QFETCH(bool, whileOpen);

    const QFont designed = QApplication::font();
    QFont large = designed;
    // Twice the designed point size, large enough that the captions outgrow the designed buttons.
    large.setPointSizeF(designed.pointSizeF() * 2);
    const auto setFont = [&](const QFont &font) {
        if (buttonsOnly)
            QApplication::setFont(font, "QPushButton");
        else
            QApplication::setFont(font);
    };
    // Both fonts are put back, whichever one the row changed, even if a check fails, so later
    // tests see the designed font.
    const auto restore = qScopeGuard([&] {
        QApplication::setFont(designed);
        QApplication::setFont(designed, "QPushButton");
    });

    if (!whileOpen)
        setFont(large);
    Form1 *settings = openSettings();
    QVERIFY(QTest::qWaitForWindowActive(settings));
    if (whileOpen) {
        // Still the designed size before the font changes, so any growth seen afterwards comes
        // from the change.
        QCOMPARE(settings->size(), QSize(119, 300));
        setFont(large);
    }
    // Polled, because the font change reaches the window through the event loop.
    QTRY_VERIFY(settings->width() > 119);

    QPushButton *first = settingsButton(SettingsButtons[0]);
    const QSize buttonSize = first->size();
    // The least growth: some caption just fits, in width or height.
    int spare = INT_MAX;
    for (const SettingsButton &expected : SettingsButtons) {
        QPushButton *b = settingsButton(expected);
        QCOMPARE(b->size(), buttonSize);
        QVERIFY2(b->width() >= b->sizeHint().width() && b->height() >= b->sizeHint().height(),
                 expected.name);
        QVERIFY(settings->rect().contains(b->geometry()));
        spare = std::min(
                {spare, b->width() - b->sizeHint().width(), b->height() - b->sizeHint().height()});
    }
    QVERIFY2(spare <= 1, qPrintable(QString::number(spare)));
    // All of it grown alike: the window, and the buttons' places and sizes.
    const double scale = settings->width() / double(DesignedSettingsWindow.width());
    const auto near = [&](int actual, int designedPixels) {
        return qAbs(actual - designedPixels * scale) <= 1;
    };
    QVERIFY(near(settings->height(), DesignedSettingsWindow.height()));
    QCOMPARE(settings->minimumSize(), settings->maximumSize());
    for (const SettingsButton &expected : SettingsButtons) {
        const QRect r = settingsButton(expected)->geometry();
        QVERIFY2(near(r.left(), expected.rect.left()) && near(r.top(), expected.rect.top())
                         && near(r.width(), expected.rect.width())
                         && near(r.height(), expected.rect.height()),
                 expected.name);
    }
    // Focus and tab order stay as they were.
    QCOMPARE(QApplication::focusWidget(), first);
    QTest::keyClick(first, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), settingsButton("Command2"));

    // Back to the designed font: back to the designed pixels.
    setFont(designed);
    QTRY_COMPARE(settings->size(), QSize(119, 300));
    // The first button's designed geometry, restored exactly once the font is back.
    QCOMPARE(first->geometry(), QRect(16, 8, 81, 33));
}

void Form1Test::enterAndEscapeDoNothing()
{
    Form1 *settings = openSettings();
    QVERIFY(QTest::qWaitForWindowActive(settings));
    // An invalid colour is a Cancel, so a dialog opened by mistake cannot change anything.
    m_answerer->answerWith(QColor()); // cancels any dialog that would open
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
        QTest::keyClick(QApplication::focusWidget(), key);
        QVERIFY(Windows::isLoaded<Form1>());
        QVERIFY(settings->isVisible());
    }
    // Command1 opens the colour dialog when clicked, yet none of the three keys opened it.
    QCOMPARE(m_answerer->opened, 0);
}

void Form1Test::eachButtonPaintsOnlyItsTarget_data()
{
    colourButtonRows();
}

void Form1Test::eachButtonPaintsOnlyItsTarget()
{
    QFETCH(int, target);

    openSettings();
    Form2 *clock = Windows::get<Form2>();
    QVERIFY(QTest::qWaitForWindowExposed(clock));
    const QList<quint32> before = colourTargets(clock);
    // Red 0xff, green 0xa0, blue 0x20. The clock stores it as 0x20a0ff: red in the low byte and
    // blue in the high one, so red alone is 0x0000ff.
    const QColor chosen(0xff, 0xa0, 0x20);
    m_answerer->answerWith(chosen);
    settingsButton(colourButton(target))->click();

    QCOMPARE(m_answerer->opened, 1);
    const QList<quint32> after = colourTargets(clock);
    for (int i = 0; i < before.size(); ++i)
        QCOMPARE(after.at(i), i == target ? 0x20a0ffu : before.at(i));
    // The common dialog keeps the confirmed colour, in the same byte order.
    QCOMPARE(Windows::get<Form1>()->commonDialog1()->Color(), 0x20a0ffu);
    QVERIFY(Windows::get<Form1>()->isVisible());

    // And it shows: the frame, or the inside of the panel, is painted in the colour.
    const QImage image = clock->grab().toImage();
    // The grab is in device pixels, so logical points are scaled by the ratio before a pixel is
    // read.
    const qreal dpr = image.devicePixelRatio();
    auto pixel = [&](QPoint p) { return image.pixelColor(p * dpr).rgb(); };
    PanelLabel *date = clock->label1();
    PanelLabel *time = clock->label2();
    // Targets 0 to 2 are faces (frame, date panel, time panel), read at a pixel 2 in from the
    // corner; 3 and 4 are the date and time texts, found by searching the panel for a pixel near
    // the colour.
    switch (target) {
    case 0:
        QCOMPARE(pixel(QPoint(2, 2)), chosen.rgb());
        break;
    case 1:
        QCOMPARE(pixel(date->geometry().topLeft() + QPoint(2, 2)), chosen.rgb());
        break;
    case 2:
        QCOMPARE(pixel(time->geometry().topLeft() + QPoint(2, 2)), chosen.rgb());
        break;
    default: {
        PanelLabel *panel = target == 3 ? date : time;
        QVERIFY2(hasPixelNear(image, panel->geometry(), chosen), "no text pixel in the new colour");
    }
    }
}

void Form1Test::cancelChangesNothing_data()
{
    colourButtonRows();
}

void Form1Test::cancelChangesNothing()
{
    QFETCH(int, target);

    openSettings();
    const QList<quint32> before = colourTargets(Windows::get<Form2>());
    m_answerer->answerWith(QColor());
    settingsButton(colourButton(target))->click();

    QCOMPARE(m_answerer->opened, 1);
    // A cancel leaves all five targets as they were and the remembered colour at 0.
    QCOMPARE(colourTargets(Windows::get<Form2>()), before);
    QCOMPARE(Windows::get<Form1>()->commonDialog1()->Color(), 0u);
    // No message of any kind: only the two windows are up.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible())
            QVERIFY2(qobject_cast<Form *>(window), qPrintable(window->metaObject()->className()));
    }
}

void Form1Test::colourTheDialogOpensOn_data()
{
    // Each step presses a button: a colour button answered with a colour or "cancel", the
    // closing button, or "reopen" for a press on the clock's frame.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QColor>("openedOn");

    // Steps run in order, and openedOn is the colour the last dialog opened on.
    QTest::newRow("first choice: black") << QStringList{u"Command1 red"_s} << QColor(Qt::black);
    QTest::newRow("after red, another button opens on red, not on its target's colour")
            << QStringList{u"Command1 red"_s, u"Command5 cancel"_s} << Red;
    QTest::newRow("a cancel leaves the picker's colour")
            << QStringList{u"Command1 red"_s, u"Command5 cancel"_s, u"Command3 cancel"_s} << Red;
    QTest::newRow("the last confirmed colour wins")
            << QStringList{u"Command1 red"_s, u"Command2 blue"_s, u"Command6 cancel"_s}
            << QColor(Qt::blue);
    QTest::newRow("closed and reopened: black again")
            << QStringList{u"Command1 red"_s, u"Command4"_s, u"reopen"_s, u"Command2 cancel"_s}
            << QColor(Qt::black);
}

void Form1Test::colourTheDialogOpensOn()
{
    QFETCH(QStringList, steps);
    QFETCH(QColor, openedOn);

    openSettings();
    int dialogs = 0;
    for (const QString &step : std::as_const(steps)) {
        // The first word names the button and the rest is the answer. An empty answer, as with
        // Command4, means no dialog is expected and none is counted.
        const QString button = step.section(u' ', 0, 0);
        const QString answer = step.section(u' ', 1);
        // A reopen is only valid once Command4 has unloaded the settings window.
        if (button == u"reopen") {
            QVERIFY(!Windows::isLoaded<Form1>());
            openSettings();
            continue;
        }
        if (!answer.isEmpty()) {
            // "cancel" becomes an invalid QColor; any other word is read by QColor as a colour
            // name, such as "red" or "blue".
            m_answerer->answerWith(answer == u"cancel" ? QColor() : QColor(answer));
            ++dialogs;
        }
        settingsButton(button.toLatin1().constData())->click();
    }
    // Every answered step opened exactly one dialog, and no unanswered step opened any.
    QCOMPARE(m_answerer->opened, dialogs);
    QCOMPARE(m_answerer->openedOn, openedOn);
}

void Form1Test::closing_data()
{
    // The windows open, then the windows closed in turn: the clock by its title bar's close
    // button, the settings window by its closing button or its title bar's.
    QTest::addColumn<bool>("settingsOpen");
    QTest::addColumn<QStringList>("closed");
    QTest::addColumn<bool>("clockStays");
    QTest::addColumn<bool>("settingsStay");
    QTest::addColumn<int>("quits");

    const QString clock = u"clock"_s;
    const QString closingButton = u"settings by Command4"_s;
    const QString settingsCloseButton = u"settings by its close button"_s;
    QTest::newRow("clock alone, closed: the program ends")
            << false << QStringList{clock} << false << false << 1;
    QTest::newRow("both, clock closed: the settings window outlives it")
            << true << QStringList{clock} << false << true << 0;
    QTest::newRow("both, clock then settings closed: the program ends")
            << true << QStringList{clock, settingsCloseButton} << false << false << 1;
    QTest::newRow("both, clock closed, then Command4: the program ends")
            << true << QStringList{clock, closingButton} << false << false << 1;
    QTest::newRow("both, Command4: the clock stays")
            << true << QStringList{closingButton} << true << false << 0;
    QTest::newRow("both, settings closed by its close button: the clock stays")
            << true << QStringList{settingsCloseButton} << true << false << 0;
}

void Form1Test::closing()
{
    QFETCH(bool, settingsOpen);
    QFETCH(QStringList, closed);
    QFETCH(bool, clockStays);
    QFETCH(bool, settingsStay);
    QFETCH(int, quits);

    // Each noWindowLoaded signal is one end of the program; quits expects 0 or 1.
    QSignalSpy ended(&Windows::instance(), &Windows::noWindowLoaded);
    QPointer<Form2> clock = Windows::get<Form2>();
    clock->Show();
    // QPointers turn null when their window is deleted, which the checks below rely on.
    QPointer<Form1> settings = settingsOpen ? openSettings() : nullptr;
    for (const QString &window : std::as_const(closed)) {
        if (window == u"clock")
            QVERIFY(clock->close());
        else if (window == u"settings by Command4")
            settingsButton(ClosingButton)->click();
        else
            QVERIFY(settings->close());
    }

    QCOMPARE(Windows::isLoaded<Form2>(), clockStays);
    QCOMPARE(Windows::isLoaded<Form1>(), settingsStay);
    QCOMPARE(ended.count(), quits);
    // What was closed is gone; what stays is still on screen.
    QTRY_COMPARE(clock.isNull(), !clockStays);
    QTRY_COMPARE(settings.isNull(), !settingsStay);
    QVERIFY(!clock || clock->isVisible());
    QVERIFY(!settings || settings->isVisible());
}

void Form1Test::pickingWhileTheClockIsClosedBringsItBack()
{
    openSettings();
    Windows::get<Form2>()->close();
    QVERIFY(!Windows::isLoaded<Form2>());
    // Created after the clock has closed, so only endings that come later are counted.
    QSignalSpy ended(&Windows::instance(), &Windows::noWindowLoaded);

    m_answerer->answerWith(Red);
    // Command3 writes target 2, the time panel's face, which is why the reloaded clock's label2
    // background must become red, 0x0000ff.
    settingsButton("Command3")->click();

    QVERIFY(Windows::isLoaded<Form2>());
    Form2 *clock = Windows::get<Form2>();
    QVERIFY(clock->isVisible());
    QCOMPARE(clock->label2()->backColor(), 0x0000ffu);
    // A freshly loaded clock shows the date from the fixed clock.
    QCOMPARE(clock->label1()->text(), u"3月5日(火)"_s);
    QCOMPARE(ended.count(), 0);
}

void Form1Test::clockKeepsTickingWhileTheDialogIsOpen()
{
    openSettings();
    Form2 *clock = Windows::get<Form2>();
    QCOMPARE(clock->label2()->text(), u"9:07"_s);
    // Moved on to the next minute while the settings window is open, before the dialog opens.
    m_clock->set(QDateTime(QDate(2024, 3, 5), QTime(9, 8, 0)));
    // The dialog stays open until Timer1 has shown the new minute.
    m_answerer->answerWith(QColor(), [clock] { return clock->label2()->text() == u"9:08"_s; });
    settingsButton("Command1")->click();
    // Checked after click() returns, that is after the dialog has closed.
    QCOMPARE(clock->label2()->text(), u"9:08"_s);
}

void Form1Test::dialogIsJapaneseAndModalToSettingsOnly()
{
    Form1 *settings = openSettings();
    Form2 *clock = Windows::get<Form2>();
    QVERIFY(QTest::qWaitForWindowExposed(clock));
    // Presses that reach the clock window through the platform, as the user's would.
    int pressesOnClock = 0;
    // Parented to the clock, the filter is deleted along with it.
    clock->installEventFilter(new PressCounter(&pressesOnClock, clock));

    QWidget *parent = nullptr;
    QWindow *transientParent = nullptr;
    m_answerer->setMeanwhile([&] {
        // Runs while the dialog is open, so it can be found as a child of the settings window.
        auto *dialog = settings->findChild<QColorDialog *>();
        if (!dialog)
            return true;
        parent = dialog->parentWidget();
        transientParent = dialog->windowHandle()->transientParent();
        // Sent to the clock's QWindow, the route a platform press takes, where modal blocking
        // applies.
        QTest::mouseClick(clock->windowHandle(), Qt::LeftButton, {}, QPoint(2, 2));
        return true;
    });
    m_answerer->answerWith(QColor());
    settingsButton("Command1")->click();

    QCOMPARE(m_answerer->title, u"色を選択"_s);
    // Window-modal blocks only the dialog's parent window chain, not the whole application.
    QCOMPARE(m_answerer->modality, Qt::WindowModal);
    // It belongs to the settings window, and only that window waits for it: the clock still
    // takes a press on its frame.
    QCOMPARE(parent, settings);
    QCOMPARE(transientParent, settings->windowHandle());
    // Exactly one press reached the clock while the dialog was open.
    QCOMPARE(pressesOnClock, 1);
}

void Form1Test::desktopsCloseWhileTheDialogIsOpen_data()
{
    QTest::addColumn<bool>("settingsWindow");
    QTest::addColumn<bool>("closes");

    QTest::newRow("settings window, under the dialog: turned down") << true << false;
    QTest::newRow("clock, beside it: closes") << false << true;
}

// The desktop's close, as natively on Wayland Qt passes it on: straight to the window, where on
// X11 Qt itself turns it down for a window under a modal dialog.
void Form1Test::desktopsCloseWhileTheDialogIsOpen()
{
    QFETCH(bool, settingsWindow);
    QFETCH(bool, closes);

    QPointer<Form1> settings = openSettings();
    QPointer<Form2> clock = Windows::get<Form2>();
    QPointer<Form> target = settingsWindow ? static_cast<Form *>(settings) : clock;
    bool loadedMeanwhile = false;
    m_answerer->setMeanwhile([&] {
        // The platform close on the window handle, not QWidget::close.
        target->windowHandle()->close();
        // Read inside the dialog's loop: whether the window was still loaded right after the
        // close.
        loadedMeanwhile = !target.isNull() && !target->isUnloaded();
        return true;
    });
    m_answerer->answerWith(QColor());
    settingsButton("Command3")->click();

    QCOMPARE(m_answerer->opened, 1);
    QCOMPARE(loadedMeanwhile, !closes);
    QTRY_COMPARE(target.isNull(), closes);
    // Once the dialog has gone, the same close goes through.
    if (!closes) {
        QVERIFY(target->isVisible());
        target->windowHandle()->close();
        QTRY_VERIFY(target.isNull());
    }
}

void Form1Test::windowsUnloadedWhileTheDialogIsOpen_data()
{
    QTest::addColumn<bool>("unloadSettings");
    QTest::addColumn<bool>("closeClock");
    QTest::addColumn<QColor>("answer");

    QTest::newRow("settings unloaded, the dialog goes with it") << true << false << QColor();
    QTest::newRow("settings unloaded, then OK in the same moment") << true << false << Red;
    QTest::newRow("clock closed, then OK") << false << true << Red;
    QTest::newRow("clock closed, then Cancel") << false << true << QColor();
    QTest::newRow("both closed") << true << true << QColor();
}

void Form1Test::windowsUnloadedWhileTheDialogIsOpen()
{
    QFETCH(bool, unloadSettings);
    QFETCH(bool, closeClock);
    QFETCH(QColor, answer);

    QPointer<Form1> settings = openSettings();
    QPointer<Form2> clock = Windows::get<Form2>();
    // The clock's colours before any choice; a row that applies nothing must leave them unchanged.
    const QList<quint32> defaults = colourTargets(clock);
    QSignalSpy ended(&Windows::instance(), &Windows::noWindowLoaded);
    // Inside the dialog's own event loop; whatever is unloaded is deleted there too.
    m_answerer->setMeanwhile([&] {
        if (closeClock)
            clock->Unload();
        if (unloadSettings)
            settings->Unload();
        // With the settings window gone only an answer in the same moment can reach the
        // dialog; otherwise it goes with its window.
        return !unloadSettings || answer.isValid();
    });
    m_answerer->answerWith(answer);
    settingsButton("Command3")->click();

    QCOMPARE(m_answerer->opened, 1);
    QTRY_VERIFY(!unloadSettings || settings.isNull());
    QTRY_VERIFY(!closeClock || clock.isNull());
    QCOMPARE(Windows::isLoaded<Form1>(), !unloadSettings);
    // No modal widget is left behind, whichever window went first.
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    // The program ends only when both windows are gone.
    QCOMPARE(ended.count(), unloadSettings && closeClock ? 1 : 0);
    // A colour reaches the clock only from a settings window that is still loaded: a
    // closed clock comes back with it, and is not loaded again for nothing.
    const bool applied = !unloadSettings && answer.isValid();
    // A closed clock is loaded again only when a colour was actually applied.
    QCOMPARE(Windows::isLoaded<Form2>(), !closeClock || applied);
    if (Windows::isLoaded<Form2>()) {
        QList<quint32> expected = defaults;
        if (applied)
            expected[2] = 0x0000ffu;
        QCOMPARE(colourTargets(Windows::get<Form2>()), expected);
        QVERIFY(Windows::get<Form2>()->isVisible());
    }
}

int main(int argc, char **argv)
{
    // The application object must exist before any widget is made; qExec then runs each private
    // slot, with init before it and cleanup after it, once for every data row.
    Application app(argc, argv);
    Form1Test test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_form1.moc"
