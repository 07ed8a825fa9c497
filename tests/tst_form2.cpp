#include "app/application.h"
#include "app/windows.h"
#include "clock/colourtarget.h"
#include "clock/colourvalue.h"
#include "clock/datetimetexts.h"
#include "clock/form2.h"
#include "clock/panelfont.h"
#include "clock/panellabel.h"
#include "clock/secondtimer.h"
#include "clock/waitsource.h"
#include "settings/form1.h"
#include "testsupport.h"

#include <QLoggingCategory>
#include <QPainter>
#include <QScopeGuard>
#include <QTimeZone>
#include <QtTest>

#include <ctime>

using namespace Qt::StringLiterals;

namespace {

const QDateTime TuesdayMorning(QDate(2024, 3, 5), QTime(9, 7, 42));

QList<QWidget *> visibleWindows()
{
    QList<QWidget *> visible;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible())
            visible.append(window);
    }
    return visible;
}

// Whether ColourTarget::set accepts a colour of this type.
template<class Colour, class = void>
struct TakenByColourTarget : std::false_type
{
};
template<class Colour>
struct TakenByColourTarget<
        Colour,
        std::void_t<decltype(ColourTarget::set(std::declval<QWidget *>(), QPalette::Window,
                                               std::declval<Colour>()))>> : std::true_type
{
};

// Colour values only: Qt::red (7) or a QColor would be taken for a wrong value.
static_assert(TakenByColourTarget<quint32>::value);
static_assert(!TakenByColourTarget<Qt::GlobalColor>::value);
static_assert(!TakenByColourTarget<QColor>::value);

// The system's time zone, as the user sets it: the program reads the clock in it. Empty keeps
// the zone the test runs in. The returned guard puts that zone back.
[[nodiscard]] auto systemZone(const QByteArray &zone)
{
    const QByteArray before = qgetenv("TZ");
    const bool wasSet = qEnvironmentVariableIsSet("TZ");
    if (!zone.isEmpty()) {
        qputenv("TZ", zone);
        tzset();
    }
    return qScopeGuard([before, wasSet] {
        if (wasSet)
            qputenv("TZ", before);
        else
            qunsetenv("TZ");
        tzset();
    });
}

} // namespace

Q_DECLARE_METATYPE(Qt::MouseButton)

class Form2Test : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // First: it needs the panels' fonts not yet loaded in this process.
    void panelFontsLoadWithoutAFallbackSearch();
    void loadingSetsBothTextsBeforeShowing();
    void windowDescription();
    void panelsDescription();
    void panelFontFamilies_data();
    void panelFontFamilies();
    void wakeUpsShowTheTimeAtOnce_data();
    void wakeUpsShowTheTimeAtOnce();
    void fallbackTicksAtTheWholeSecond_data();
    void fallbackTicksAtTheWholeSecond();
    void wholeSecondBetweenTheFallbacksReadings();
    void realTimerRefreshesTheTime();
    void framePressOpensOneSettingsWindow_data();
    void framePressOpensOneSettingsWindow();
    void framePressActivatesTheOpenSettingsWindow();
    void menuKeysOpenOneSettingsWindow_data();
    void menuKeysOpenOneSettingsWindow();
    void otherKeysOpenNothing_data();
    void otherKeysOpenNothing();
    void panelPressOpensNothing_data();
    void panelPressOpensNothing();
    void reloadStartsFresh();
    void datePanelCentredForLongAndShortDates();
    void wholeDateDrawnInEveryLocale_data();
    void wholeDateDrawnInEveryLocale();
    void handResizedWindowKeepsThePanelsPlaces();
    void oneSizeWhereResizableMeansMaximisable_data();
    void oneSizeWhereResizableMeansMaximisable();
    void unwrittenColoursFollowThePalette_data();
    void unwrittenColoursFollowThePalette();
    void timeFollowsANewLocaleWithinTheMinute();
    void bordersEvenAtEveryPixelRatio_data();
    void bordersEvenAtEveryPixelRatio();

private:
    std::unique_ptr<FixedClock> m_clock;
};

void Form2Test::init()
{
    failOnUnexpectedWarnings();
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    m_clock = std::make_unique<FixedClock>(TuesdayMorning);
}

void Form2Test::cleanup()
{
    Windows::unloadAll();
    Form::setResizableMeansMaximisable(std::nullopt);
    m_clock.reset();
}

namespace {
QStringList fontMatches;
QtMessageHandler previousHandler = nullptr;
void recordFontMatch(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (qstrcmp(context.category, "qt.text.font.match") == 0)
        fontMatches << message;
    else
        previousHandler(type, context, message);
}
} // namespace

void Form2Test::panelFontsLoadWithoutAFallbackSearch()
{
    // Qt reports each family it cannot find with NO MATCH FOUND, and then sorts every
    // installed font to find a fallback: costly at start-up, more so on a desktop with many
    // fonts.
    {
        QLoggingCategory::setFilterRules(QStringLiteral("qt.text.font.match.debug=true"));
        previousHandler = qInstallMessageHandler(recordFontMatch);
        // Back to the test's own handler and rules on every way out, a failed check included.
        const auto restore = qScopeGuard([] {
            qInstallMessageHandler(previousHandler);
            QLoggingCategory::setFilterRules(QStringLiteral("qt.text.font.match.debug=false"));
        });
        Form2 *clock = Windows::get<Form2>();
        clock->Show();
        QVERIFY(QTest::qWaitForWindowExposed(clock));
        clock->repaint();
    }

    QVERIFY2(!fontMatches.isEmpty(), "the panels' fonts were loaded before this test");
    QVERIFY2(!fontMatches.join(u'\n').contains(u"NO MATCH FOUND"),
             qPrintable(fontMatches.join(u'\n')));
}

void Form2Test::loadingSetsBothTextsBeforeShowing()
{
    Form2 *clock = Windows::get<Form2>();
    QVERIFY(!clock->isVisible());
    QCOMPARE(clock->label1()->text(), u"3月5日(火)"_s);
    QCOMPARE(clock->label2()->text(), u"9:07"_s);

    clock->Show();
    QCOMPARE(visibleWindows(), QList<QWidget *>{clock});
    QVERIFY(!Windows::isLoaded<Form1>());
}

void Form2Test::windowDescription()
{
    Form2 *clock = Windows::get<Form2>();
    QCOMPARE(clock->windowTitle(), u"Varnelo"_s);
    QCOMPARE(clock->size(), QSize(89, 61));
    QVERIFY(!clock->windowIcon().isNull());

    const Qt::WindowFlags flags = clock->windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    // Sizable: no fixed size.
    QVERIFY(clock->minimumSize() != clock->maximumSize());

    auto *timer = clock->findChild<SecondTimer *>(QStringLiteral("Timer1"));
    QVERIFY(timer);
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 1000);
}

void Form2Test::panelsDescription()
{
    Form2 *clock = Windows::get<Form2>();
    PanelLabel *time = clock->findChild<PanelLabel *>(QStringLiteral("Label2"));
    PanelLabel *date = clock->findChild<PanelLabel *>(QStringLiteral("Label1"));
    QCOMPARE(time, clock->label2());
    QCOMPARE(date, clock->label1());

    QCOMPARE(time->geometry(), QRect(8, 32, 73, 25));
    QCOMPARE(time->font().pointSizeF(), 15.75);
    QVERIFY(time->font().bold());
    QCOMPARE(date->font().pointSizeF(), 8.25);
    QVERIFY(!date->font().bold());
    for (PanelLabel *panel : {time, date}) {
        QVERIFY(panel->alignment() & Qt::AlignHCenter);
        // Without the layout's font, Debian's metric-compatible stand-in (named in either
        // language).
        const QString used = QFontInfo(panel->font()).family();
        QVERIFY2(used == u"IPAPGothic"_s || used == u"IPA Pゴシック"_s, qPrintable(used));
    }

    // Empty, the date panel is 9 x 15 pixels at left 40, top 8.
    date->setCaption(QString());
    QCOMPARE(date->geometry(), QRect(40, 8, 9, 15));
}

void Form2Test::panelFontFamilies_data()
{
    QTest::addColumn<QStringList>("installed");
    QTest::addColumn<QStringList>("requested");

    QTest::newRow("the layout's font, listed under its Japanese name")
            << QStringList{u"DejaVu Sans"_s, u"IPA Pゴシック"_s, u"ＭＳ Ｐゴシック"_s}
            << QStringList{u"ＭＳ Ｐゴシック"_s};
    QTest::newRow("the layout's font, listed under its Latin name")
            << QStringList{u"IPAPGothic"_s, u"MS PGothic"_s} << QStringList{u"MS PGothic"_s};
    QTest::newRow("only the stand-in, under a Japanese locale")
            << QStringList{u"DejaVu Sans"_s, u"IPA Pゴシック"_s} << QStringList{u"IPA Pゴシック"_s};
    QTest::newRow("only the stand-in, under another locale")
            << QStringList{u"IPAPGothic"_s} << QStringList{u"IPAPGothic"_s};
    QTest::newRow("neither: every name, and fontconfig's nearest Japanese font")
            << QStringList{u"DejaVu Sans"_s} << PanelFont::preferredFamilies();
}

void Form2Test::panelFontFamilies()
{
    QFETCH(QStringList, installed);
    QFETCH(QStringList, requested);

    QCOMPARE(PanelFont::families(installed), requested);
    QCOMPARE(PanelFont::preferredFamilies().value(0), u"ＭＳ Ｐゴシック"_s);
}

// What the timer's source reports is what the kernel's real-time timer would: count
// intervals ended since the last read, or none and the clock was set. Each row wakes the
// clock once, and the texts show at once.
void Form2Test::wakeUpsShowTheTimeAtOnce_data()
{
    QTest::addColumn<QDateTime>("loadedAt");
    QTest::addColumn<QDateTime>("wokenAt");
    // 0: the kernel cancelled the timer, the clock was set.
    QTest::addColumn<int>("expiries");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");
    // The system's time zone at load and at the wake-up (empty: the test's own).
    QTest::addColumn<QByteArray>("loadZone");
    QTest::addColumn<QByteArray>("wokenZone");

    const auto row = [](const char *name, const QDateTime &loadedAt, const QDateTime &wokenAt,
                        int expiries, const QString &date, const QString &time,
                        const QByteArray &loadZone = {}, const QByteArray &wokenZone = {}) {
        QTest::newRow(name) << loadedAt << wokenAt << expiries << date << time << loadZone
                            << wokenZone;
    };
    const QDate tuesday(2024, 3, 5);
    const QDate wednesday(2024, 3, 6);
    row("half a second before ten still shows the old minute", QDateTime(tuesday, QTime(9, 59, 0)),
        QDateTime(tuesday, QTime(9, 59, 59, 500)), 1, u"3月5日(火)"_s, u"9:59"_s);
    row("first tick after ten shows ten", QDateTime(tuesday, QTime(9, 59, 59, 500)),
        QDateTime(tuesday, QTime(10, 0, 0, 200)), 1, u"3月5日(火)"_s, u"10:00"_s);
    row("after midnight the date follows", QDateTime(tuesday, QTime(23, 58, 0)),
        QDateTime(wednesday, QTime(0, 0, 1)), 1, u"3月6日(水)"_s, u"0:00"_s);
    const QDateTime loaded(tuesday, QTime(9, 7, 42, 300));
    row("a tick at the new minute", loaded, QDateTime(tuesday, QTime(9, 8)), 1, u"3月5日(火)"_s,
        u"9:08"_s);
    row("a late tick", loaded, QDateTime(tuesday, QTime(9, 8, 0, 450)), 1, u"3月5日(火)"_s,
        u"9:08"_s);
    row("several intervals in one read, a busy machine", loaded,
        QDateTime(tuesday, QTime(9, 8, 3, 2)), 4, u"3月5日(火)"_s, u"9:08"_s);
    row("a resume the next morning", QDateTime(tuesday, QTime(23, 10, 5)),
        QDateTime(wednesday, QTime(7, 30, 0, 200)), 29995, u"3月6日(水)"_s, u"7:30"_s);
    row("new year: a shorter date, the panel fitted again",
        QDateTime(QDate(2022, 12, 31), QTime(23, 59, 59, 500)),
        QDateTime(QDate(2023, 1, 1), QTime(0, 0, 0, 3)), 1, u"1月1日(日)"_s, u"0:00"_s);

    // The system clock set back or forth: the kernel reports the step, or a tick comes first;
    // either way the texts follow it, date and time.
    row("a step forward", loaded, QDateTime(tuesday, QTime(10, 15, 20, 500)), 0, u"3月5日(火)"_s,
        u"10:15"_s);
    row("a step back", loaded, QDateTime(tuesday, QTime(8, 59, 10)), 0, u"3月5日(火)"_s, u"8:59"_s);
    row("a step back across midnight", QDateTime(wednesday, QTime(0, 0, 30)),
        QDateTime(tuesday, QTime(23, 59, 50)), 0, u"3月5日(火)"_s, u"23:59"_s);
    row("a step back by a day, to the same minute", QDateTime(wednesday, QTime(9, 7, 10)),
        QDateTime(tuesday, QTime(9, 7, 50)), 0, u"3月5日(火)"_s, u"9:07"_s);
    const QDateTime noon(tuesday, QTime(12, 30, 20));
    row("clock set back an hour", noon, noon.addSecs(-3600), 1, u"3月5日(火)"_s, u"11:30"_s);
    row("clock set back a day, the same time text", noon, noon.addDays(-1), 1, u"3月4日(月)"_s,
        u"12:30"_s);
    row("clock forward a day, as after a suspend, the same time text", noon, noon.addDays(1), 1,
        u"3月6日(水)"_s, u"12:30"_s);
    row("clock forward a day and ten seconds, the same time text", noon, noon.addSecs(86400 + 10),
        1, u"3月6日(水)"_s, u"12:30"_s);
    row("clock forward past midnight", noon, noon.addSecs(12 * 3600), 1, u"3月6日(水)"_s,
        u"0:30"_s);
    row("clock back across midnight", noon, noon.addSecs(-13 * 3600), 1, u"3月4日(月)"_s,
        u"23:30"_s);

    // The same instant, and the user moves the system to another time zone.
    const QDateTime tokyoMorning(tuesday, QTime(8, 30, 20), QTimeZone("Asia/Tokyo"));
    row("time zone moved west across midnight", tokyoMorning, tokyoMorning, 1, u"3月4日(月)"_s,
        u"18:30"_s, "Asia/Tokyo", "America/New_York");
    const QDateTime londonNight(tuesday, QTime(23, 30, 20), QTimeZone("Europe/London"));
    row("time zone moved east across midnight", londonNight, londonNight, 1, u"3月6日(水)"_s,
        u"2:30"_s, "Europe/London", "Europe/Moscow");
}

void Form2Test::wakeUpsShowTheTimeAtOnce()
{
    QFETCH(QDateTime, loadedAt);
    QFETCH(QDateTime, wokenAt);
    QFETCH(int, expiries);
    QFETCH(QString, date);
    QFETCH(QString, time);
    QFETCH(QByteArray, loadZone);
    QFETCH(QByteArray, wokenZone);

    FakeSecondSources sources;
    m_clock->set(loadedAt);
    auto zone = systemZone(loadZone);
    Form2 *clock = Windows::get<Form2>();
    QCOMPARE(sources.made.size(), 1);
    FakeSecondSource *source = sources.made.first();
    QVERIFY(source->armed);
    QCOMPARE(source->interval, 1000);
    QCOMPARE(source->arms, 1);

    m_clock->set(wokenAt);
    auto movedZone = systemZone(wokenZone);
    if (expiries)
        emit source->expired(quint64(expiries));
    else
        emit source->stepped();
    // Drawn with this wake-up, not the next.
    QCOMPARE(clock->label1()->text(), date);
    QCOMPARE(clock->label2()->text(), time);
    // A new date is fitted and centred as at load.
    const QRect r = clock->label1()->geometry();
    QCOMPARE(r.width(), 9 + clock->label1()->fontMetrics().horizontalAdvance(date));
    QCOMPARE(r.top(), 8);
    QVERIFY2(qAbs(2 * r.left() + r.width() - 89) <= 1, qPrintable(QDebug::toString(r)));
    // After a step the timer keeps to the new time's whole seconds; an interval that ended
    // late or unread leaves the arming as it was.
    QCOMPARE(source->arms, expiries ? 1 : 2);
    QVERIFY(source->armed);
    QCOMPARE(source->interval, 1000);
}

void Form2Test::fallbackTicksAtTheWholeSecond_data()
{
    QTest::addColumn<QDateTime>("loadedAt");
    // The tick under test, as the wall clock reads when it comes (none: only the load).
    QTest::addColumn<QDateTime>("tickAt");
    QTest::addColumn<int>("nextTickIn");

    const QDateTime s(QDate(2024, 3, 5), QTime(9, 7, 42));
    const QDateTime none;
    const auto ms = [&s](qint64 msecs) { return s.addMSecs(msecs); };
    QTest::newRow("loaded 300 ms into a second") << ms(300) << none << 700;
    QTest::newRow("loaded at a whole second") << ms(0) << none << 1000;
    QTest::newRow("loaded 1 ms before a whole second") << ms(999) << none << 1;
    QTest::newRow("a tick on time") << ms(300) << ms(1000) << 1000;
    QTest::newRow("a tick 2 ms late, as the event loop wakes") << ms(300) << ms(1002) << 998;
    QTest::newRow("a tick held up past the next second") << ms(300) << ms(2300) << 700;
    QTest::newRow("clock set forward an hour and a quarter second")
            << ms(300) << ms(3600 * 1000 + 1251) << 749;
    QTest::newRow("clock set back 3 ms: the tick before the second, the next just after it")
            << ms(300) << ms(997) << 3;
    QTest::newRow("clock set back a day") << ms(300) << ms(1000 - 86400 * 1000 + 120) << 880;
    QTest::newRow("clock set back before 1970")
            << ms(300) << QDateTime::fromMSecsSinceEpoch(-750) << 750;
}

// Where the kernel refuses its timer, a wait to each whole second ticks instead.
void Form2Test::fallbackTicksAtTheWholeSecond()
{
    QFETCH(QDateTime, loadedAt);
    QFETCH(QDateTime, tickAt);
    QFETCH(int, nextTickIn);

    SecondTimer::setSourceFactory([](QObject *parent) { return new WaitSource(parent); });
    const auto restore = qScopeGuard([] { SecondTimer::setSourceFactory({}); });
    m_clock->set(loadedAt);
    Form2 *clock = Windows::get<Form2>();
    auto *wait = qobject_cast<WaitSource *>(
            clock->findChild<SecondTimer *>(QStringLiteral("Timer1"))->source());
    QVERIFY(wait);
    if (tickAt.isValid()) {
        m_clock->set(tickAt);
        // As Qt's timer delivers it.
        QTimer *timer = wait->findChild<QTimer *>();
        QTimerEvent event(timer->timerId());
        QCoreApplication::sendEvent(timer, &event);
        QCOMPARE(clock->label2()->text(), tickAt.toLocalTime().time().toString(u"h:mm"_s));
    }
    QVERIFY(wait->isWaiting());
    QCOMPARE(wait->wait(), nextTickIn);
}

void Form2Test::wholeSecondBetweenTheFallbacksReadings()
{
    // The wall clock, slewed against the wait, reaches ten o'clock while a tick reads it: the
    // first reading is just before, every later one after. The new minute shows at this tick
    // or, at the latest, at one that comes right after the whole second.
    SecondTimer::setSourceFactory([](QObject *parent) { return new WaitSource(parent); });
    const auto restore = qScopeGuard([] { SecondTimer::setSourceFactory({}); });
    m_clock->set(QDateTime(QDate(2024, 3, 5), QTime(9, 59, 58, 500)));
    Form2 *clock = Windows::get<Form2>();
    auto *wait = qobject_cast<WaitSource *>(
            clock->findChild<SecondTimer *>(QStringLiteral("Timer1"))->source());
    QVERIFY(wait);
    int readings = 0;
    CurrentTime::setSource([&readings] {
        return QDateTime(QDate(2024, 3, 5), readings++ ? QTime(10, 0) : QTime(9, 59, 59, 999));
    });
    QTimer *timer = wait->findChild<QTimer *>();
    QTimerEvent event(timer->timerId());
    QCoreApplication::sendEvent(timer, &event);
    QVERIFY(readings >= 2);
    QVERIFY2(clock->label2()->text() == u"10:00"_s || wait->wait() <= 1,
             qPrintable(clock->label2()->text() + u' ' + QString::number(wait->wait())));
}

void Form2Test::realTimerRefreshesTheTime()
{
    m_clock->set(QDateTime(QDate(2024, 3, 5), QTime(9, 59, 59)));
    Form2 *clock = Windows::get<Form2>();
    clock->Show();
    QCOMPARE(clock->label2()->text(), u"9:59"_s);
    m_clock->set(QDateTime(QDate(2024, 3, 5), QTime(10, 0, 0)));
    // Timer1 itself, from the event loop; the limit only keeps a broken timer from hanging.
    QTRY_COMPARE_WITH_TIMEOUT(clock->label2()->text(), u"10:00"_s, 30000);
}

void Form2Test::framePressOpensOneSettingsWindow_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::newRow("left") << Qt::LeftButton;
    QTest::newRow("right") << Qt::RightButton;
    QTest::newRow("middle") << Qt::MiddleButton;
}

void Form2Test::framePressOpensOneSettingsWindow()
{
    QFETCH(Qt::MouseButton, button);

    Form2 *clock = Windows::get<Form2>();
    clock->Show();
    QVERIFY(QTest::qWaitForWindowExposed(clock));
    QTest::mousePress(clock, button, {}, QPoint(2, 2));
    QVERIFY(Windows::isLoaded<Form1>());
    Form1 *settings = Windows::get<Form1>();
    QVERIFY(settings->isVisible());
    QCOMPARE(settings->windowTitle(), u"設定"_s);

    // Further presses, anywhere on the frame, bring the same window back to the front.
    QTest::mouseRelease(clock, button, {}, QPoint(2, 2));
    QTest::mouseClick(clock, Qt::LeftButton, {}, QPoint(86, 58));
    QTest::mouseDClick(clock, button, {}, QPoint(44, 28));
    QCOMPARE(Windows::get<Form1>(), settings);
    QCOMPARE(settingsWindowCount(), 1);
}

void Form2Test::framePressActivatesTheOpenSettingsWindow()
{
    Form2 *clock = Windows::get<Form2>();
    clock->Show();
    QTest::mouseClick(clock, Qt::LeftButton, {}, QPoint(2, 2));
    Form1 *settings = Windows::get<Form1>();
    QVERIFY(QTest::qWaitForWindowActive(settings));

    // The user goes back to the clock, then presses its frame again.
    clock->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(clock));
    QTest::mouseClick(clock, Qt::LeftButton, {}, QPoint(2, 2));
    QVERIFY(QTest::qWaitForWindowActive(settings));
    QCOMPARE(Windows::get<Form1>(), settings);
}

void Form2Test::menuKeysOpenOneSettingsWindow_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("context-menu key") << int(Qt::Key_Menu) << Qt::KeyboardModifiers();
    QTest::newRow("Shift+F10") << int(Qt::Key_F10) << Qt::KeyboardModifiers(Qt::ShiftModifier);
}

void Form2Test::menuKeysOpenOneSettingsWindow()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);

    // As the keyboard delivers them: to the active window, which hands them on to its focus.
    Form2 *clock = Windows::get<Form2>();
    clock->Show();
    QVERIFY(QTest::qWaitForWindowActive(clock));
    QTest::keyClick(clock->windowHandle(), Qt::Key(key), modifiers);
    QVERIFY(Windows::isLoaded<Form1>());
    Form1 *settings = Windows::get<Form1>();
    QVERIFY(settings->isVisible());
    QVERIFY(QTest::qWaitForWindowActive(settings));

    // Back to the clock: the key brings the same window to the front again.
    clock->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(clock));
    QTest::keyClick(clock->windowHandle(), Qt::Key(key), modifiers);
    QVERIFY(QTest::qWaitForWindowActive(settings));
    QCOMPARE(Windows::get<Form1>(), settings);
    QCOMPARE(settingsWindowCount(), 1);
}

void Form2Test::otherKeysOpenNothing_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("F10") << int(Qt::Key_F10) << Qt::KeyboardModifiers();
    QTest::newRow("Ctrl+Shift+F10")
            << int(Qt::Key_F10) << (Qt::ControlModifier | Qt::ShiftModifier);
    QTest::newRow("Shift+F9") << int(Qt::Key_F9) << Qt::KeyboardModifiers(Qt::ShiftModifier);
    QTest::newRow("Space") << int(Qt::Key_Space) << Qt::KeyboardModifiers();
    QTest::newRow("Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers();
}

void Form2Test::otherKeysOpenNothing()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);

    Form2 *clock = Windows::get<Form2>();
    clock->Show();
    QVERIFY(QTest::qWaitForWindowActive(clock));
    QTest::keyClick(clock->windowHandle(), Qt::Key(key), modifiers);
    // Nor does the context-menu request that follows a right-button press: the press itself
    // has opened the window already.
    QContextMenuEvent fromMouse(QContextMenuEvent::Mouse, QPoint(2, 2),
                                clock->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(clock, &fromMouse);
    QVERIFY(!Windows::isLoaded<Form1>());
}

void Form2Test::panelPressOpensNothing_data()
{
    QTest::addColumn<QString>("panel");
    QTest::addColumn<Qt::MouseButton>("button");
    for (const char *panel : {"Label1", "Label2"}) {
        QTest::addRow("%s left", panel) << panel << Qt::LeftButton;
        QTest::addRow("%s right", panel) << panel << Qt::RightButton;
        QTest::addRow("%s middle", panel) << panel << Qt::MiddleButton;
    }
}

void Form2Test::panelPressOpensNothing()
{
    QFETCH(QString, panel);
    QFETCH(Qt::MouseButton, button);

    Form2 *clock = Windows::get<Form2>();
    clock->Show();
    QVERIFY(QTest::qWaitForWindowExposed(clock));
    QWidget *label = clock->findChild<QWidget *>(panel);
    QTest::mouseClick(label, button, {}, label->rect().center());
    QTest::mouseDClick(label, button, {}, QPoint(1, 1));
    QVERIFY(!Windows::isLoaded<Form1>());
}

void Form2Test::reloadStartsFresh()
{
    QPointer<Form2> first = Windows::get<Form2>();
    first->setBackColor(0x0000ff);
    first->Unload();
    QVERIFY(!Windows::isLoaded<Form2>());

    m_clock->set(QDateTime(QDate(2024, 3, 6), QTime(7, 0)));
    Form2 *second = Windows::get<Form2>();
    QVERIFY(second != first);
    QCOMPARE(second->label1()->text(), u"3月6日(水)"_s);
    QCOMPARE(second->backColor(),
             ColourValue::fromColor(QApplication::palette().color(QPalette::Window)));
}

void Form2Test::datePanelCentredForLongAndShortDates()
{
    m_clock->set(QDateTime(QDate(2022, 12, 31), QTime(12, 0)));
    const QRect longDate = Windows::get<Form2>()->label1()->geometry();
    Windows::unloadAll();
    m_clock->set(QDateTime(QDate(2023, 1, 1), QTime(12, 0)));
    const QRect shortDate = Windows::get<Form2>()->label1()->geometry();

    QVERIFY2(longDate.width() > shortDate.width(),
             qPrintable(QStringLiteral("%1 <= %2").arg(longDate.width()).arg(shortDate.width())));
    for (const QRect &r : {longDate, shortDate}) {
        QCOMPARE(r.top(), 8);
        // Centred on x = 44.5 to the nearest pixel.
        QVERIFY2(qAbs(2 * r.left() + r.width() - 89) <= 1, qPrintable(QDebug::toString(r)));
        QVERIFY(r.height() >= 15);
        QVERIFY(r.width() >= 9
                        + QFontMetrics(Windows::get<Form2>()->label1()->font())
                                  .horizontalAdvance(u"1月1日(日)"_s));
    }
}

namespace {

// Colours that the panel border (the theme's shadow) is none of.
constexpr quint32 FrameColour = 0xc0ffc0;
constexpr quint32 PanelColour = 0xffffff;
constexpr quint32 DateColour = 0x000080;
constexpr quint32 TimeColour = 0x800000;

// The clock shown in the colours above, so that its frame, panels, texts and borders can be
// told apart on a picture.
Form2 *showInTestColours()
{
    Form2 *clock = Windows::get<Form2>();
    clock->setBackColor(FrameColour);
    for (PanelLabel *panel : {clock->label1(), clock->label2()})
        panel->setBackColor(PanelColour);
    clock->label1()->setForeColor(DateColour);
    clock->label2()->setForeColor(TimeColour);
    clock->Show();
    return clock;
}

// The bounding box of the pixels in area that pass the test, or an empty rectangle.
QRect boundingBox(const QImage &image, const QRect &area, const std::function<bool(QRgb)> &test)
{
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (test(image.pixel(x, y)))
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

QtMessageHandler testsHandler = nullptr;
// No font for some of the scripts (Tamil) comes with the program: Qt notes each font it tries
// for them, once per process, which is no fault of the program's.
void dropMissingScriptNotes(QtMsgType type, const QMessageLogContext &context,
                            const QString &message)
{
    if (!message.trimmed().startsWith(u"OpenType support missing for "))
        testsHandler(type, context, message);
}

// The width of the ink of text drawn alone in the panel's font and colours.
int inkWidth(const QString &text, const QFont &font)
{
    const QFontMetrics metrics(font);
    QImage image(metrics.horizontalAdvance(text) + 40, metrics.height() + 10, QImage::Format_RGB32);
    image.fill(ColourValue::toColor(PanelColour));
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(ColourValue::toColor(DateColour));
    painter.drawText(20, 5 + metrics.ascent(), text);
    painter.end();
    const QRgb panel = ColourValue::toColor(PanelColour).rgb();
    return boundingBox(image, image.rect(), [panel](QRgb p) { return p != panel; }).width();
}

// What the clock window draws above the time panel: the date panel's whole border, a closed
// rectangle inside the window, and all of the date's ink inside it and as wide as the text
// drawn alone. Returns the border's rectangle.
QRect drawnDatePanel(Form2 *clock)
{
    const QImage image = clock->grab().toImage().convertToFormat(QImage::Format_RGB32);
    [&] { QCOMPARE(image.devicePixelRatio(), 1.0); }();
    const QRgb frame = ColourValue::toColor(FrameColour).rgb();
    const QRgb panel = ColourValue::toColor(PanelColour).rgb();
    const QRgb border = QApplication::palette().color(QPalette::Shadow).rgb();
    const QRect above(0, 0, image.width(), clock->label2()->geometry().top());

    const QRect box = boundingBox(image, above, [border](QRgb p) { return p == border; });
    const auto wholeLine = [&](QPoint from, QPoint step, int length) {
        for (int i = 0; i < length; ++i) {
            if (image.pixel(from + i * step) != border)
                return false;
        }
        return length > 0;
    };
    const bool closed = box.width() > 2 && box.height() > 2
            && wholeLine(box.topLeft(), QPoint(1, 0), box.width())
            && wholeLine(box.bottomLeft(), QPoint(1, 0), box.width())
            && wholeLine(box.topLeft(), QPoint(0, 1), box.height())
            && wholeLine(box.topRight(), QPoint(0, 1), box.height());
    [&] {
        QVERIFY2(closed,
                 qPrintable(u"no whole border around %1 in the %2 x %3 window, border pixels at "_s
                                    .arg(clock->label1()->text())
                                    .arg(image.width())
                                    .arg(image.height())
                            + QDebug::toString(box)));
    }();
    if (!closed)
        return box;

    // Nothing but the frame around it, and nothing but panel and ink within.
    const QRect ink = boundingBox(image, above,
                                  [&](QRgb p) { return p != frame && p != border && p != panel; });
    const QRect outside = boundingBox(image, above, [&](QRgb p) { return p != frame; });
    const int alone = inkWidth(clock->label1()->text(), clock->label1()->font());
    [&] {
        QCOMPARE(outside, box);
        QVERIFY2(box.adjusted(1, 1, -1, -1).contains(ink),
                 qPrintable(QDebug::toString(ink) + u" not within "_s + QDebug::toString(box)));
        // The text drawn whole: a clipped one has less ink.
        QVERIFY2(qAbs(ink.width() - alone) <= 1,
                 qPrintable(u"ink %1 px wide, the text alone %2"_s.arg(ink.width()).arg(alone)));
    }();
    return box;
}

} // namespace

void Form2Test::wholeDateDrawnInEveryLocale_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QDateTime>("loadedAt");
    // Invalid: no tick.
    QTest::addColumn<QDateTime>("tickAt");

    const QTime noon(12, 0);
    const auto day
            = [](int month, int day) { return QDate(month == 12 ? 2026 : 2027, month, day); };
    const auto at = [&](int month, int d) { return QDateTime(day(month, d), noon); };
    QTest::newRow("ja_JP Monday 12月28日(月): as made, unchanged")
            << QLocale(QLocale::Japanese, QLocale::Japan) << at(12, 28) << QDateTime();
    QTest::newRow("en_US Monday 12月28日(Mon): about the width")
            << QLocale(QLocale::English, QLocale::UnitedStates) << at(12, 28) << QDateTime();
    QTest::newRow("pt_PT Saturday (sábado): just over the width")
            << QLocale(QLocale::Portuguese, QLocale::Portugal) << at(1, 2) << QDateTime();
    QTest::newRow("pt_PT Monday (segunda), 12 read as 2")
            << QLocale(QLocale::Portuguese, QLocale::Portugal) << at(12, 28) << QDateTime();
    QTest::newRow("pt_PT Wednesday (quarta)")
            << QLocale(QLocale::Portuguese, QLocale::Portugal) << at(12, 30) << QDateTime();
    QTest::newRow("fa_IR Wednesday (چهارشنبه)")
            << QLocale(QLocale::Persian, QLocale::Iran) << at(12, 30) << QDateTime();
    QTest::newRow("fa_IR Monday (دوشنبه)")
            << QLocale(QLocale::Persian, QLocale::Iran) << at(12, 28) << QDateTime();
    QTest::newRow("ta_IN Monday") << QLocale(QLocale::Tamil, QLocale::India) << at(12, 28)
                                  << QDateTime();
    QTest::newRow("el_GR Sunday (Κυρ)")
            << QLocale(QLocale::Greek, QLocale::Greece) << at(12, 27) << QDateTime();
    QTest::newRow("ar_EG Thursday (الخميس)")
            << QLocale(QLocale::Arabic, QLocale::Egypt) << at(12, 31) << QDateTime();
    QTest::newRow("he_IL Sunday (יום א׳)")
            << QLocale(QLocale::Hebrew, QLocale::Israel) << at(12, 27) << QDateTime();

    // The date changes at midnight, and the window with it.
    const auto beforeMidnight
            = [&](int month, int d) { return QDateTime(day(month, d), QTime(23, 59, 59, 500)); };
    const auto afterMidnight
            = [&](int month, int d) { return QDateTime(day(month, d), QTime(0, 0, 0, 200)); };
    QTest::newRow("pt_PT midnight, Friday (sexta) fits, Saturday (sábado) grows")
            << QLocale(QLocale::Portuguese, QLocale::Portugal) << beforeMidnight(1, 1)
            << afterMidnight(1, 2);
    QTest::newRow("pt_PT midnight, Thursday (quinta) grown, Friday (sexta) back")
            << QLocale(QLocale::Portuguese, QLocale::Portugal) << beforeMidnight(12, 31)
            << afterMidnight(1, 1);
    QTest::newRow("fa_IR midnight, Tuesday grown, Wednesday grows further")
            << QLocale(QLocale::Persian, QLocale::Iran) << beforeMidnight(12, 29)
            << afterMidnight(12, 30);
}

void Form2Test::wholeDateDrawnInEveryLocale()
{
    QFETCH(QLocale, locale);
    QFETCH(QDateTime, loadedAt);
    QFETCH(QDateTime, tickAt);

    testsHandler = qInstallMessageHandler(dropMissingScriptNotes);
    const auto restore = qScopeGuard([] { qInstallMessageHandler(testsHandler); });
    QLocale::setDefault(locale);
    m_clock->set(loadedAt);
    Form2 *clock = showInTestColours();
    QVERIFY(QTest::qWaitForWindowExposed(clock));
    drawnDatePanel(clock);
    if (QTest::currentTestFailed())
        return;
    if (tickAt.isValid()) {
        m_clock->set(tickAt);
        tick(clock);
        QCOMPARE(clock->label1()->text(), DateText());
    }

    const QRect drawn = drawnDatePanel(clock);
    if (QTest::currentTestFailed())
        return;
    const QString date = clock->label1()->text();
    const QFontMetrics metrics(clock->label1()->font());
    // Whether the date fits the 89-pixel client area as it is, by this machine's glyphs.
    const int width = 9 + metrics.horizontalAdvance(date);
    const bool fits = width <= 89;
    QCOMPARE(drawn, clock->label1()->geometry());
    const QRect time(8, 32, 73, 25);
    if (fits) {
        // As made: the same window and the same places to the pixel.
        QCOMPARE(clock->size(), QSize(89, 61));
        QCOMPARE(drawn, QRect((89 - width) / 2, 8, width, qMax(15, metrics.height() + 2)));
        QCOMPARE(clock->label2()->geometry(), time);
    } else {
        // Wider by the panel's overflow and a margin each side, both panels on its centre line.
        QCOMPARE(clock->height(), 61);
        QVERIFY2(clock->width() > 89 && clock->width() >= width + 2,
                 qPrintable(QString::number(clock->width())));
        QCOMPARE(drawn.top(), 8);
        QCOMPARE(clock->label2()->geometry().size(), time.size());
        QCOMPARE(clock->label2()->geometry().top(), time.top());
        for (const QRect &r : {drawn, clock->label2()->geometry()})
            QVERIFY2(qAbs(2 * r.left() + r.width() - clock->width()) <= 1,
                     qPrintable(QDebug::toString(r)));
    }
    // Qt lays nothing out right to left for the locale alone.
    QCOMPARE(clock->layoutDirection(), Qt::LeftToRight);
}

void Form2Test::handResizedWindowKeepsThePanelsPlaces()
{
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Portugal));
    // Thursday (quinta): wider than the 89-pixel client area.
    m_clock->set(QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59, 500)));
    Form2 *clock = Windows::get<Form2>();
    clock->Show();
    QVERIFY(QTest::qWaitForWindowExposed(clock));
    const QSize grown = clock->size();
    const QRect date = clock->label1()->geometry();
    const QRect time = clock->label2()->geometry();
    QVERIFY(grown.width() > 89);

    // Wider by hand: the new room is all frame.
    clock->resize(grown.width() + 50, 100);
    QTRY_COMPARE(clock->size(), QSize(grown.width() + 50, 100));
    QCOMPARE(clock->label1()->geometry(), date);
    QCOMPARE(clock->label2()->geometry(), time);

    // Friday (sexta) fits the 89-pixel area: the panels go back to their places as made,
    // the window keeps the user's size.
    m_clock->set(QDateTime(QDate(2027, 1, 1), QTime(0, 0, 0, 200)));
    tick(clock);
    QCOMPARE(clock->size(), QSize(grown.width() + 50, 100));
    QCOMPARE(clock->label2()->geometry(), QRect(8, 32, 73, 25));
    const QRect fitted = clock->label1()->geometry();
    QVERIFY2(qAbs(2 * fitted.left() + fitted.width() - 89) <= 1,
             qPrintable(QDebug::toString(fitted)));

    // Narrower by hand than a long date: the next long date widens it again to show it whole.
    clock->resize(60, 61);
    QTRY_COMPARE(clock->size(), QSize(60, 61));
    m_clock->set(QDateTime(QDate(2027, 1, 1), QTime(23, 59, 59, 500)));
    tick(clock);
    m_clock->set(QDateTime(QDate(2027, 1, 2), QTime(0, 0, 0, 200)));
    tick(clock);
    QTRY_VERIFY(clock->width() >= clock->label1()->geometry().right() + 1 + 8);
}

void Form2Test::oneSizeWhereResizableMeansMaximisable_data()
{
    QTest::addColumn<bool>("maximisable");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QDateTime>("loadedAt");
    // Invalid: no tick.
    QTest::addColumn<QDateTime>("tickAt");

    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    const QLocale portuguese(QLocale::Portuguese, QLocale::Portugal);
    const QDateTime noon(QDate(2027, 1, 2), QTime(12, 0));
    // Friday (sexta) fits the 89 pixels, Thursday (quinta) and Saturday (sábado) do not.
    const QDateTime fridayNight(QDate(2027, 1, 1), QTime(23, 59, 59, 500));
    const QDateTime saturday(QDate(2027, 1, 2), QTime(0, 0, 0, 200));
    const QDateTime thursdayNight(QDate(2026, 12, 31), QTime(23, 59, 59, 500));
    const QDateTime friday(QDate(2027, 1, 1), QTime(0, 0, 0, 200));
    QTest::newRow("X11: resizable") << false << japanese << noon << QDateTime();
    QTest::newRow("X11, pt_PT midnight, the date grows: still resizable")
            << false << portuguese << fridayNight << saturday;
    QTest::newRow("Wayland: one size, 89x61") << true << japanese << noon << QDateTime();
    QTest::newRow("Wayland, pt_PT Saturday: one size, widened")
            << true << portuguese << noon << QDateTime();
    QTest::newRow("Wayland, pt_PT midnight, the date grows: one size, widened")
            << true << portuguese << fridayNight << saturday;
    QTest::newRow("Wayland, pt_PT midnight, the date shrinks: one size, 89x61")
            << true << portuguese << thursdayNight << friday;
}

void Form2Test::oneSizeWhereResizableMeansMaximisable()
{
    QFETCH(bool, maximisable);
    QFETCH(QLocale, locale);
    QFETCH(QDateTime, loadedAt);
    QFETCH(QDateTime, tickAt);

    Form::setResizableMeansMaximisable(maximisable);
    QLocale::setDefault(locale);
    m_clock->set(loadedAt);
    Form2 *clock = Windows::get<Form2>();
    clock->Show();
    QVERIFY(QTest::qWaitForWindowExposed(clock));
    if (tickAt.isValid()) {
        m_clock->set(tickAt);
        tick(clock);
        QCOMPARE(clock->label1()->text(), DateText());
    }

    // 89 pixels wide where the date fits them by this machine's glyphs, else the date panel
    // with 8 pixels each side.
    const QRect date = clock->label1()->geometry();
    const int panel = 9 + clock->label1()->fontMetrics().horizontalAdvance(DateText());
    const int width = panel <= 89 ? 89 : panel + 16;
    QTRY_COMPARE(clock->size(), QSize(width, 61));
    QVERIFY2(qAbs(2 * date.left() + date.width() - width) <= 1, qPrintable(QDebug::toString(date)));
    if (maximisable) {
        QCOMPARE(clock->minimumSize(), clock->size());
        QCOMPARE(clock->maximumSize(), clock->size());
    } else {
        QCOMPARE(clock->minimumSize(), QSize(0, 0));
        QCOMPARE(clock->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    }
}

void Form2Test::unwrittenColoursFollowThePalette_data()
{
    // Which of the five targets (frame, date panel, time panel, date text, time text) the user
    // wrote before the desktop's palette changed.
    QTest::addColumn<QList<bool>>("written");
    QTest::newRow("none written") << QList<bool>{false, false, false, false, false};
    QTest::newRow("frame written") << QList<bool>{true, false, false, false, false};
    QTest::newRow("date panel written") << QList<bool>{false, true, false, false, false};
    QTest::newRow("time panel written") << QList<bool>{false, false, true, false, false};
    QTest::newRow("date text written") << QList<bool>{false, false, false, true, false};
    QTest::newRow("time text written") << QList<bool>{false, false, false, false, true};
    QTest::newRow("all written") << QList<bool>{true, true, true, true, true};
}

void Form2Test::unwrittenColoursFollowThePalette()
{
    QFETCH(QList<bool>, written);

    Form2 *clock = Windows::get<Form2>();
    clock->Show();
    QVERIFY(QTest::qWaitForWindowExposed(clock));
    const QPalette original = QApplication::palette();
    const auto restore = qScopeGuard([&] { QApplication::setPalette(original); });

    // Written colours: a magenta face, a green text; neither is in either palette below.
    const quint32 face = 0xa030c0;
    const quint32 text = 0x30c030;
    PanelLabel *date = clock->label1();
    PanelLabel *time = clock->label2();
    if (written[0])
        clock->setBackColor(face);
    if (written[1])
        date->setBackColor(face);
    if (written[2])
        time->setBackColor(face);
    if (written[3])
        date->setForeColor(text);
    if (written[4])
        time->setForeColor(text);

    // Light to dark, then to another theme.
    const QList<std::pair<QColor, QColor>> desktops
            = {{QColor(0x10, 0x20, 0x60), QColor(0xff, 0xe0, 0x40)},
               {QColor(0xd0, 0xf0, 0xd8), QColor(0x80, 0x00, 0x00)}};
    for (const auto &[window, windowText] : desktops) {
        QPalette desktop = original;
        desktop.setColor(QPalette::Window, window);
        desktop.setColor(QPalette::WindowText, windowText);
        QApplication::setPalette(desktop);

        QList<quint32> expected;
        for (int target = 0; target < ColourTargetCount; ++target) {
            const bool isText = target >= 3;
            expected << (written[target] ? (isText ? text : face)
                                         : ColourValue::fromColor(isText ? windowText : window));
        }
        // The window hears of the change from the event loop.
        QTRY_COMPARE(::colourTargets(clock), expected);

        // And painted so: the frame and each panel's face, and a text pixel in its colour.
        const QImage image = clock->grab().toImage();
        const qreal dpr = image.devicePixelRatio();
        auto pixel = [&](QPoint p) { return image.pixelColor(p * dpr).rgb(); };
        QCOMPARE(pixel(QPoint(2, 2)), ColourValue::toColor(expected[0]).rgb());
        QCOMPARE(pixel(date->geometry().topLeft() + QPoint(2, 2)),
                 ColourValue::toColor(expected[1]).rgb());
        QCOMPARE(pixel(time->geometry().topLeft() + QPoint(2, 2)),
                 ColourValue::toColor(expected[2]).rgb());
        for (const auto &[panel, target] : {std::pair(date, 3), std::pair(time, 4)}) {
            const QColor colour = ColourValue::toColor(expected[target]);
            QVERIFY2(hasPixelNear(image, panel->geometry().adjusted(1, 1, -1, -1), colour),
                     qPrintable(u"no text pixel near "_s + colour.name()));
        }
    }
}

void Form2Test::timeFollowsANewLocaleWithinTheMinute()
{
    Form2 *clock = Windows::get<Form2>();
    QCOMPARE(clock->label2()->text(), u"9:07"_s);

    // Finnish separates hours and minutes with a full stop.
    QLocale::setDefault(QLocale(QLocale::Finnish, QLocale::Finland));
    m_clock->set(TuesdayMorning.addSecs(1));
    tick(clock);
    QCOMPARE(clock->label2()->text(), u"9.07"_s);

    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    m_clock->set(TuesdayMorning.addSecs(2));
    tick(clock);
    QCOMPARE(clock->label2()->text(), u"9:07"_s);
}

namespace {

// The run of border pixels met first on the way from `from` (in the frame) by `step`, after
// the frame's own pixels: 0 when anything but the border comes first.
int borderRun(const QImage &image, QPoint from, QPoint step, QRgb frame, QRgb border)
{
    QPoint at = from;
    while (image.rect().contains(at) && image.pixel(at) == frame)
        at += step;
    int run = 0;
    while (image.rect().contains(at) && image.pixel(at) == border) {
        ++run;
        at += step;
    }
    return run;
}

} // namespace

void Form2Test::bordersEvenAtEveryPixelRatio_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<int>("expected");
    QTest::newRow("1") << 1.0 << 1;
    QTest::newRow("1.25") << 1.25 << 1;
    QTest::newRow("1.5") << 1.5 << 2;
    QTest::newRow("1.75") << 1.75 << 2;
    QTest::newRow("2") << 2.0 << 2;
    QTest::newRow("1.33, as QT_SCALE_FACTOR may set it") << 1.33 << 1;
    QTest::newRow("2.6, three pixels") << 2.6 << 3;
}

void Form2Test::bordersEvenAtEveryPixelRatio()
{
    QFETCH(qreal, ratio);
    QFETCH(int, expected);

    Form2 *clock = showInTestColours();
    QVERIFY(QTest::qWaitForWindowExposed(clock));
    const QRgb frame = ColourValue::toColor(FrameColour).rgb();
    const QRgb border = QApplication::palette().color(QPalette::Shadow).rgb();
    QVERIFY(border != frame && border != ColourValue::toColor(PanelColour).rgb());

    // Where the date panel lands depends on the date's width: a week of dates puts it at
    // several places between the device pixels.
    for (int day = 0; day < 7; ++day) {
        m_clock->set(QDateTime(QDate(2024, 9, 28).addDays(day), QTime(12, 0)));
        tick(clock);
        // Painted at the ratio as into a backing store of a screen of that ratio.
        QImage image(clock->size() * ratio, QImage::Format_RGB32);
        image.setDevicePixelRatio(ratio);
        clock->render(&image);
        for (PanelLabel *panel : {clock->label1(), clock->label2()}) {
            // From 2 pixels out in the frame, at a place on each edge away from the text.
            const QRectF outside = QRectF(panel->geometry()).adjusted(-2, -2, 2, 2);
            const auto device = [&](qreal x, qreal y) { return (QPointF(x, y) * ratio).toPoint(); };
            const qreal across = panel->geometry().center().y() + 0.5;
            const qreal down = panel->x() + 3.5;
            const int top
                    = borderRun(image, device(down, outside.top()), QPoint(0, 1), frame, border);
            const int right = borderRun(image, device(outside.right(), across), QPoint(-1, 0),
                                        frame, border);
            const int bottom = borderRun(image, device(down, outside.bottom()), QPoint(0, -1),
                                         frame, border);
            const int left
                    = borderRun(image, device(outside.left(), across), QPoint(1, 0), frame, border);
            const QString widths = u"%1 on %2 at x %3: top %4, right %5, bottom %6, left %7 px"_s
                                           .arg(panel->objectName(), panel->text())
                                           .arg(panel->x() * ratio)
                                           .arg(top)
                                           .arg(right)
                                           .arg(bottom)
                                           .arg(left);
            QVERIFY2(top == expected && right == expected && bottom == expected && left == expected,
                     qPrintable(widths));
        }
    }
}

int main(int argc, char **argv)
{
    Application app(argc, argv);
    Form2Test test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_form2.moc"
