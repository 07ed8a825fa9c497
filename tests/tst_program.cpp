#include "endtoend.h"
#include "settingsbuttons.h"
#include "xdisplay.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// The real program on a real X server with a window manager, driven with real input.

namespace {

const QString Binary = QStringLiteral(VARNELO_BINARY);
constexpr int Timeout = 15000;

struct Panels
{
    QRgb frame = 0;
    QRgb border = 0;
    QRect date;
    QRect time;
};

// The bordered rectangle whose top edge crosses column x at row top: the run of border pixels
// along that row, then down its left edge.
QRect borderedRect(const QImage &image, int x, int top, QRgb border)
{
    int left = x;
    int right = x;
    while (left > 0 && image.pixel(left - 1, top) == border)
        --left;
    while (right + 1 < image.width() && image.pixel(right + 1, top) == border)
        ++right;
    int bottom = top;
    while (bottom + 1 < image.height() && image.pixel(left, bottom + 1) == border)
        ++bottom;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// Reads the two bordered panels off a picture of the clock's client area, at any scale: down
// the middle column, the first pixel off the frame colour is the date panel's top edge, and
// the first one below that panel the time panel's.
Panels findPanels(const QImage &image)
{
    Panels panels;
    if (image.width() < 2 || image.height() < 2)
        return panels;
    panels.frame = image.pixel(1, 1);
    panels.border = panels.frame;
    const int x = image.width() / 2;
    auto nextEdge = [&](int y) {
        while (y < image.height() && image.pixel(x, y) == panels.frame)
            ++y;
        return y;
    };
    const int dateTop = nextEdge(0);
    if (dateTop >= image.height())
        return panels;
    panels.border = image.pixel(x, dateTop);
    panels.date = borderedRect(image, x, dateTop, panels.border);
    const int timeTop = nextEdge(panels.date.bottom() + 1);
    if (timeTop < image.height() && image.pixel(x, timeTop) == panels.border)
        panels.time = borderedRect(image, x, timeTop, panels.border);
    return panels;
}

// Whether the rectangle's outline, `thickness` pixels wide, is all in the border colour, the
// pixels just outside it all in the frame colour and those just inside it not in the border
// colour.
bool outlined(const QImage &image, const QRect &r, QRgb border, QRgb frame, int thickness = 1)
{
    const QRect inner = r.adjusted(thickness, thickness, -thickness, -thickness);
    const QRect outer = r.adjusted(-1, -1, 1, 1);
    for (int y = outer.top(); y <= outer.bottom(); ++y) {
        for (int x = outer.left(); x <= outer.right(); ++x) {
            const QPoint p(x, y);
            const QRgb pixel = image.pixel(p);
            if (!r.contains(p) && pixel != frame)
                return false;
            if (r.contains(p) && !inner.contains(p) && pixel != border)
                return false;
            const bool justInside = inner.contains(p) && !inner.adjusted(1, 1, -1, -1).contains(p);
            if (justInside && pixel == border)
                return false;
        }
    }
    return true;
}

// The bounding box of the pixels in r that are neither `face` nor `border`: the text.
QRect inkBox(const QImage &image, const QRect &r, QRgb face, QRgb border)
{
    QRect box;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (image.pixel(x, y) != face && image.pixel(x, y) != border)
                box |= QRect(x, y, 1, 1);
    return box;
}

int countPixels(const QImage &image, const QRect &r, QRgb colour)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += image.pixel(x, y) == colour;
    return n;
}

// Qt 6.8 first notes, in lines of its own, a C library that lacks the user's locale, as on a
// machine where no locale was generated; what the program itself says follows.
QString withoutQtLocaleNotice(QString err)
{
    static const QRegularExpression notice(u"^Detected locale .*for more information\\.\n"_s,
                                           QRegularExpression::DotMatchesEverythingOption
                                                   | QRegularExpression::InvertedGreedinessOption);
    return err.remove(notice);
}

} // namespace

// Fails the test, saying what the window showed instead, unless its panels appear in time.
#define VERIFY_PANELS(...) \
    do { \
        const QString missing = waitForPanels(__VA_ARGS__); \
        QVERIFY2(missing.isEmpty(), qPrintable(missing)); \
    } while (false)

class ProgramTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startupFailureIsOneLineAndStatusOne_data();
    void startupFailureIsOneLineAndStatusOne();
    void displayOptionOpensThatDisplay();
    void platformOptionStartsWithoutADisplay();
    void failingLoadIsReportedAndEndsWithStatusOne();
    void startsWithTheClockAsDescribed();
    void everythingDoublesAtScaleFactorTwo();
    void midnightShowsTheNewTimeAndDate();
    void newMinuteShownAsItBegins();
    void rapidPressesAndOpenCloseCycles();
    void noDefiniteLeakUnderValgrind();

private:
    // The environment of a clock whose system clock libfaketime fakes as FAKETIME says.
    QProcessEnvironment fakedClock(const QString &faketime) const;
    // Starts the clock on the display and waits for its window.
    QString startClock(const QProcessEnvironment &env = {});
    // Waits until the clock window shows both panels and gives its picture. On a timeout it
    // says what it saw instead; it returns an empty text once the panels are there.
    QString waitForPanels(const QString &window, QImage *shown = nullptr, int scale = 1,
                          int timeoutMs = Timeout);
    // Presses Escape in the colour dialog until it has gone.
    bool escapeDialog(const QString &dialog);

    std::unique_ptr<XDisplay> m_x;
    QProcess *m_clock = nullptr;
};

void ProgramTest::init()
{
    if (RunDeadline.hasExpired())
        QFAIL("not run: the whole run had passed its deadline (VARNELO_TEST_SECONDS)");
    if (QByteArray(QTest::currentTestFunction()).startsWith("startupFailure"))
        return;
    m_x = std::make_unique<XDisplay>();
    QString error;
    QVERIFY2(m_x->start("800x600x24", &error), qPrintable(error));
}

void ProgramTest::cleanup()
{
    if (RunDeadline.hasExpired() && QTest::currentTestFailed())
        qWarning("the whole run passed its deadline (VARNELO_TEST_SECONDS) in this test, which "
                 "cut its waits short");
    m_x.reset();
    m_clock = nullptr;
}

QString ProgramTest::startClock(const QProcessEnvironment &env)
{
    m_clock = m_x->launch(Binary, {}, env);
    QString window;
    QDeadlineTimer deadline(upTo(Timeout));
    while (window.isEmpty() && !deadline.hasExpired()) {
        window = m_x->windowWithTitle(m_clock->processId(), QStringLiteral("Varnelo"));
        if (window.isEmpty())
            QTest::qWait(20);
    }
    if (window.isEmpty()) {
        // Say why, for a failure that is hard to reproduce.
        qWarning("no clock window; managed windows: %s; %s",
                 m_x->run(QStringLiteral("wmctrl"), {QStringLiteral("-lp")}).constData(),
                 qPrintable(m_x->diagnostics()));
    }
    return window;
}

QString ProgramTest::waitForPanels(const QString &window, QImage *shown, int scale, int timeoutMs)
{
    QImage image;
    Panels panels;
    QDeadlineTimer deadline(upTo(timeoutMs));
    do {
        image = m_x->grab(window);
        panels = findPanels(image);
        if (image.size() == QSize(89, 61) * scale && panels.date.height() > scale
            && panels.time.height() > scale) {
            if (shown)
                *shown = image;
            return {};
        }
        QTest::qWait(20);
    } while (!deadline.hasExpired());
    // What was there instead, with the picture kept for a look.
    const QString kept = QDir::temp().filePath(
            u"varnelo-e2e-nopanels-%1.png"_s.arg(QCoreApplication::applicationPid()));
    image.save(kept);
    return u"no panels within %1 ms at scale %2: the last picture (%3) is %4 x %5, frame %6, "
           "border %7, date panel %8, time panel %9"_s.arg(timeoutMs)
                   .arg(scale)
                   .arg(kept)
                   .arg(image.width())
                   .arg(image.height())
                   .arg(QColor(panels.frame).name(), QColor(panels.border).name(),
                        QDebug::toString(panels.date), QDebug::toString(panels.time));
}

bool ProgramTest::escapeDialog(const QString &dialog)
{
    // A key sent while the dialog is still taking the focus can be lost: send it again.
    QDeadlineTimer deadline(upTo(Timeout));
    while (!deadline.hasExpired()) {
        m_x->key(dialog, {QStringLiteral("Escape")});
        QDeadlineTimer retry(1000);
        while (!retry.hasExpired()) {
            if (m_x->windowWithTitle(m_clock->processId(), u"色を選択"_s).isEmpty())
                return true;
            QTest::qWait(20);
        }
    }
    return false;
}

void ProgramTest::startupFailureIsOneLineAndStatusOne_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("says");

    QTest::newRow("no display variable")
            << QStringList() << QStringList() << u"varnelo: no display"_s;
    QTest::newRow("X display that cannot be opened")
            << QStringList{u"DISPLAY=no-such-host/unix:0"_s} << QStringList()
            << u"varnelo: cannot open the X display \"no-such-host/unix:0\""_s;
    QTest::newRow("Wayland display that cannot be opened")
            << QStringList{u"QT_QPA_PLATFORM=wayland"_s, u"WAYLAND_DISPLAY=no-such-socket"_s}
            << QStringList() << u"varnelo: cannot open the Wayland display \"no-such-socket\""_s;
    // The display is fine here: the cause is the plugin, and the line says so.
    QTest::newRow("unknown platform plugin")
            << QStringList{u"QT_QPA_PLATFORM=nosuch"_s, u"DISPLAY=:0"_s} << QStringList()
            << u"varnelo: Could not find the Qt platform plugin \"nosuch\""_s;

    // Qt's own options count as the variables do, and the line names what they named.
    QTest::newRow("-display that cannot be opened, no DISPLAY")
            << QStringList() << QStringList{u"-display"_s, u":no-such"_s}
            << u"varnelo: cannot open the X display \":no-such\""_s;
    QTest::newRow("--display that cannot be opened, over DISPLAY")
            << QStringList{u"DISPLAY=no-such-host/unix:0"_s}
            << QStringList{u"--display"_s, u":no-such"_s}
            << u"varnelo: cannot open the X display \":no-such\""_s;
    QTest::newRow("-platform naming an unknown plugin, no display variable")
            << QStringList() << QStringList{u"-platform"_s, u"nosuch"_s}
            << u"varnelo: Could not find the Qt platform plugin \"nosuch\""_s;
    QTest::newRow("an argument that is no Qt option")
            << QStringList() << QStringList{u"-displays"_s, u":0"_s}
            << u"varnelo: no display: neither DISPLAY nor WAYLAND_DISPLAY is set"_s;
}

void ProgramTest::startupFailureIsOneLineAndStatusOne()
{
    QFETCH(QStringList, environment);
    QFETCH(QStringList, arguments);
    QFETCH(QString, says);

    const TestSession session(u"x11"_s);
    QProcessEnvironment env = session.environment();
    for (const QString &variable : environment)
        env.insert(variable.section(u'=', 0, 0), variable.section(u'=', 1));
    QProcess clock;
    clock.setProcessEnvironment(env);
    clock.start(Binary, arguments);
    QVERIFY(clock.waitForFinished(upTo(Timeout)));
    QCOMPARE(clock.exitStatus(), QProcess::NormalExit);
    QCOMPARE(clock.exitCode(), 1);
    const QString out
            = withoutQtLocaleNotice(QString::fromUtf8(clock.readAllStandardError())).trimmed();
    QCOMPARE(out.split(u'\n').size(), 1);
    QVERIFY2(out.startsWith(says), qPrintable(out));
}

void ProgramTest::displayOptionOpensThatDisplay()
{
    // Qt's -display stands in for DISPLAY.
    QProcessEnvironment env = m_x->environment();
    const QString display = env.value(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("DISPLAY"));
    m_clock = m_x->launch(Binary, {QStringLiteral("-display"), display}, env);
    TRY_VERIFY(!m_x->windowWithTitle(m_clock->processId(), QStringLiteral("Varnelo")).isEmpty());
}

void ProgramTest::platformOptionStartsWithoutADisplay()
{
    // Qt's -platform stands in for QT_QPA_PLATFORM: with the offscreen plugin the clock needs
    // no display at all. Qt's painting log shows the window drawn.
    const TestSession session(u"x11"_s);
    QProcessEnvironment env = session.environment();
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.widgets.painting=true"));
    m_clock = m_x->launch(Binary, {QStringLiteral("-platform"), QStringLiteral("offscreen")}, env);
    QByteArray log;
    waitFor([&] {
        return (log += m_clock->readAllStandardError()).contains("Flushing")
                || m_clock->state() == QProcess::NotRunning;
    });
    QVERIFY2(log.contains("Flushing") && log.contains("Form2"), log.constData());
    QCOMPARE(m_clock->state(), QProcess::Running);
}

void ProgramTest::failingLoadIsReportedAndEndsWithStatusOne()
{
    // Every reading of the local date and time fails, the first one in Form_Load.
    QProcessEnvironment env = m_x->environment();
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(VARNELO_THROWING_CLOCK));
#ifdef VARNELO_SANITIZED
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               env.value(QStringLiteral("ASAN_OPTIONS"))
                       + QStringLiteral(":verify_asan_link_order=0"));
#endif
    m_clock = m_x->launch(Binary, {}, env);
    const qint64 pid = m_clock->processId();

    // The report, and no clock window; OK ends the program.
    QString report;
    QVERIFY(waitFor([&] {
        return m_clock->state() != QProcess::Running
                || !(report = m_x->windowWithTitle(pid, u"Varnelo"_s)).isEmpty();
    }));
    QVERIFY(!report.isEmpty());
    QCOMPARE(m_x->windowsOf(pid), QStringList{report});
    QCOMPARE(m_clock->state(), QProcess::Running);
    m_x->key(report, {QStringLiteral("Return")});
    QVERIFY(m_clock->waitForFinished(upTo(Timeout)));
    QCOMPARE(m_clock->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_clock->exitCode(), 1);
    QCOMPARE(withoutQtLocaleNotice(QString::fromUtf8(m_clock->readAllStandardError())),
             u"Varnelo: the clock cannot be read\n"_s);
}

void ProgramTest::startsWithTheClockAsDescribed()
{
    const QString clock = startClock();
    QVERIFY(!clock.isEmpty());
    QCOMPARE(m_x->windowsOf(m_clock->processId()), QStringList{clock});

    // Both panels drawn, at the positions and sizes of the layout, to the pixel.
    QImage image;
    VERIFY_PANELS(clock, &image);
    QCOMPARE(image.size(), QSize(89, 61));
    const Panels panels = findPanels(image);
    // The time panel 1095 x 375 twips at (120, 480); the date panel at top 120, 225 high
    // while empty, grown about the centre line with its text.
    QCOMPARE(panels.time, QRect(8, 32, 73, 25));
    QCOMPARE(panels.date.top(), 8);
    QVERIFY(outlined(image, panels.time, panels.border, panels.frame));
    QVERIFY2(outlined(image, panels.date, panels.border, panels.frame),
             qPrintable(QDebug::toString(panels.date)));
    QVERIFY(panels.date.height() >= 15);
    QVERIFY2(qAbs(panels.date.left() + panels.date.right() + 1 - 89) <= 1,
             qPrintable(QDebug::toString(panels.date)));
    // Each panel shows text: pixels that are neither panel face nor border.
    const QRgb face = image.pixel(panels.time.topLeft() + QPoint(1, 1));
    for (const QRect &r : {panels.date, panels.time}) {
        const QRect inside = r.adjusted(1, 1, -1, -1);
        QVERIFY(inside.width() * inside.height() - countPixels(image, inside, face) > 10);
    }

    // No minimise or maximise function offered, close offered (Motif hints: functions word).
    const QByteArray hints
            = m_x->run(QStringLiteral("xprop"),
                       {QStringLiteral("-id"), clock, QStringLiteral("_MOTIF_WM_HINTS")});
    const QList<QByteArray> words = hints.mid(hints.indexOf('=') + 1).split(',');
    QVERIFY2(words.size() >= 2, hints.constData());
    const uint functions = words.at(1).trimmed().toUInt(nullptr, 16);
    QVERIFY2(functions & 0x20, hints.constData());
    QVERIFY2(!(functions & (0x08 | 0x10)), hints.constData());

    // Resized through the window manager, the window grows around the panels: they keep
    // their places and sizes to the pixel, and the new room is all frame.
    m_x->run(QStringLiteral("xdotool"),
             {QStringLiteral("windowsize"), QStringLiteral("--sync"), clock, QStringLiteral("160"),
              QStringLiteral("120")});
    QImage resized;
    TRY_VERIFY((resized = m_x->grab(clock)).size() == QSize(160, 120)
               && resized.pixel(159, 119) == panels.frame);
    const Panels moved = findPanels(resized);
    QCOMPARE(moved.date, panels.date);
    QCOMPARE(moved.time, panels.time);
    QVERIFY(outlined(resized, moved.date, panels.border, panels.frame));
    QVERIFY(outlined(resized, moved.time, panels.border, panels.frame));
    QCOMPARE(countPixels(resized, QRect(89, 0, 160 - 89, 120), panels.frame), (160 - 89) * 120);
    QCOMPARE(countPixels(resized, QRect(0, 61, 89, 120 - 61), panels.frame), 89 * (120 - 61));
}

void ProgramTest::everythingDoublesAtScaleFactorTwo()
{
    Panels panels[2];
    QRect timeInk[2];
    for (const int scale : {1, 2}) {
        QProcessEnvironment env = m_x->environment();
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
        const QString clock = startClock(env);
        QVERIFY(!clock.isEmpty());
        QImage image;
        VERIFY_PANELS(clock, &image, scale);
        QCOMPARE(image.size(), QSize(89, 61) * scale);
        const Panels found = findPanels(image);
        QVERIFY(outlined(image, found.time, found.border, found.frame, scale));
        QVERIFY2(outlined(image, found.date, found.border, found.frame, scale),
                 qPrintable(QDebug::toString(found.date)));
        panels[scale - 1] = found;
        const QRgb face = image.pixel(found.time.topLeft() + QPoint(scale, scale));
        timeInk[scale - 1] = inkBox(image, found.time.adjusted(scale, scale, -scale, -scale), face,
                                    found.border);

        if (scale == 2) {
            // The window icon comes in a size for this scale, drawn from whole pixels.
            const QByteArray icon
                    = m_x->run(QStringLiteral("xprop"),
                               {QStringLiteral("-id"), clock, QStringLiteral("_NET_WM_ICON")});
            QVERIFY2(icon.contains("64 x 64"), icon.left(200).constData());
            // The settings window doubles too.
            m_x->click(clock, QPoint(2, 2));
            QString settings;
            TRY_VERIFY(
                    !(settings = m_x->windowWithTitle(m_clock->processId(), u"設定"_s)).isEmpty());
            const QByteArray hints = m_x->run(
                    QStringLiteral("xprop"),
                    {QStringLiteral("-id"), settings, QStringLiteral("WM_NORMAL_HINTS")});
            QVERIFY2(hints.contains("minimum size: 238 by 600"), hints.constData());
        }
        m_clock->kill();
        m_clock->waitForFinished(upTo(Timeout));
    }
    auto doubled = [](const QRect &r) { return QRect(r.topLeft() * 2, r.size() * 2); };
    QCOMPARE(panels[0].time, QRect(8, 32, 73, 25));
    QCOMPARE(panels[1].time, doubled(panels[0].time));
    QCOMPARE(panels[1].date, doubled(panels[0].date));
    // The text is drawn twice as large: the digits' height doubles, to a pixel of rounding.
    QVERIFY2(qAbs(timeInk[1].height() - 2 * timeInk[0].height()) <= 2,
             qPrintable(QDebug::toString(timeInk[0]) + QDebug::toString(timeInk[1])));
}

QProcessEnvironment ProgramTest::fakedClock(const QString &faketime) const
{
    // The system clock faked (libfaketime); the timers, which run on the monotonic clock, are
    // left alone.
    QProcessEnvironment env = m_x->environment();
    env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(VARNELO_FAKETIME));
    env.insert(QStringLiteral("FAKETIME"), faketime);
    env.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
    env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
#ifdef VARNELO_SANITIZED
    // AddressSanitizer wants its runtime first; the preloaded clock comes before it.
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               env.value(QStringLiteral("ASAN_OPTIONS"))
                       + QStringLiteral(":verify_asan_link_order=0"));
#endif
    return env;
}

void ProgramTest::midnightShowsTheNewTimeAndDate()
{
    // What the last minute of the 5th and the first of the 6th look like, from clocks started
    // in them.
    QImage lastMinute;
    QImage firstMinute;
    for (const auto &[start, image] : {std::pair{u"2024-03-05 23:59:00"_s, &lastMinute},
                                       std::pair{u"2024-03-06 00:00:00"_s, &firstMinute}}) {
        const QString window = startClock(fakedClock(u'@' + start));
        QVERIFY(!window.isEmpty());
        VERIFY_PANELS(window, image);
    }
    auto date = [](const QImage &image) { return image.copy(findPanels(image).date); };
    auto time = [](const QImage &image) { return image.copy(findPanels(image).time); };
    QVERIFY(date(lastMinute) != date(firstMinute));
    QVERIFY(time(lastMinute) != time(firstMinute));

    // A clock started `lead` seconds before midnight. It has to show 23:59 on the 5th first,
    // which a slow start (a busy machine) can miss: then it starts again, earlier.
    QString clock;
    int lead = 2;
    for (;; lead *= 2) {
        QVERIFY2(lead <= 48, "the clock never showed the last minute before midnight");
        clock = startClock(
                fakedClock(u"@2024-03-05 23:59:%1"_s.arg(60 - lead, 2, 10, QChar(u'0'))));
        QVERIFY(!clock.isEmpty());
        QImage first;
        VERIFY_PANELS(clock, &first);
        if (date(first) == date(lastMinute) && time(first) == time(lastMinute))
            break;
        m_clock->kill();
        m_clock->waitForFinished(upTo(Timeout));
    }

    // After midnight it shows 0:00 on the 6th, the date panel fitted as in a new clock.
    QImage later;
    QVERIFY(waitFor([&] { return time(later = m_x->grab(clock)) == time(firstMinute); },
                    lead * 1000 + Timeout));
    TRY_VERIFY(date(later = m_x->grab(clock)) == date(firstMinute));
    QCOMPARE(findPanels(later).date, findPanels(firstMinute).date);
    QCOMPARE(m_clock->state(), QProcess::Running);
}

void ProgramTest::newMinuteShownAsItBegins()
{
    // Three clocks, each loaded at its own phase of the second, on a clock faked a whole
    // number of seconds ahead, so that this test knows when their minute begins: a few seconds
    // after they are up.
    const qint64 realNow = QDateTime::currentMSecsSinceEpoch();
    const qint64 offset
            = (QDateTime(QDate(2024, 3, 5), QTime(9, 59, 52), QTimeZone(0)).toMSecsSinceEpoch()
               - realNow)
            / 1000;
    QStringList windows;
    for (int i = 0; i < 3; ++i) {
        const QString window
                = startClock(fakedClock((offset < 0 ? u""_s : u"+"_s) + QString::number(offset)));
        QVERIFY(!window.isEmpty());
        VERIFY_PANELS(window);
        windows << window;
    }

    auto waitUntil = [](qint64 when) {
        while (QDateTime::currentMSecsSinceEpoch() < when) {
            if (RunDeadline.hasExpired())
                return false;
            QTest::qWait(1);
        }
        return true;
    };
    // What each shows in the last two seconds before a minute begins (in real time), then
    // whether every grab that starts 100 ms after it began sees the new minute. A clock whose
    // ticks are not aligned shows it that soon only one time in ten. Only when this test's own
    // pictures of the old minute come too late to tell (a busy machine) does it try the next
    // minute; a clock that shows the old minute fails at once.
    QStringList late;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch() + offset * 1000;
        const qint64 begins = (now + 2500 + 59999) / 60000 * 60000 - offset * 1000;
        QVERIFY(waitUntil(begins - 2000));
        QList<QImage> before;
        for (const QString &window : windows) {
            const QImage image = m_x->grab(window);
            before << image.copy(findPanels(image).time);
        }
        const qint64 tookUntil = QDateTime::currentMSecsSinceEpoch();
        if (tookUntil >= begins) {
            late << u"the pictures of the old minute ended %1 ms after the new one began"_s.arg(
                    tookUntil - begins);
            continue;
        }
        QVERIFY(waitUntil(begins + 100));
        for (int i = 0; i < windows.size(); ++i) {
            const QImage image = m_x->grab(windows.at(i));
            const QImage shown = image.copy(findPanels(image).time);
            QVERIFY2(!shown.isNull(), qPrintable(u"clock %1 showed no time panel"_s.arg(i)));
            QVERIFY2(shown != before.at(i),
                     qPrintable(u"clock %1 still showed the old minute 100 ms after the new one "
                                "began"_s.arg(i)
                                + (late.isEmpty() ? QString()
                                                  : u" (earlier minutes too late to tell: "_s
                                                   + late.join(u"; ") + u')')));
        }
        return;
    }
    QFAIL(qPrintable(u"too late to tell in each of three minutes: "_s + late.join(u"; ")));
}

void ProgramTest::rapidPressesAndOpenCloseCycles()
{
    const QString clock = startClock();
    QVERIFY(!clock.isEmpty());
    const qint64 pid = m_clock->processId();
    VERIFY_PANELS(clock);

    // Presses in quick bursts, on the frame and on both panels, with all three buttons.
    const QPoint places[] = {{2, 2}, {44, 15}, {44, 44}, {86, 58}};
    for (int burst = 0; burst < 6; ++burst) {
        const QPoint at = places[burst % 4];
        m_x->run(QStringLiteral("xdotool"),
                 {QStringLiteral("mousemove"), QStringLiteral("--window"), clock,
                  QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                  QStringLiteral("--repeat"), QStringLiteral("25"), QStringLiteral("--delay"),
                  QStringLiteral("1"), QString::number(1 + burst % 3)});
    }
    QString settings;
    TRY_VERIFY(!(settings = m_x->windowWithTitle(pid, u"設定"_s)).isEmpty());
    // Once a later click has been answered, every press before it has been handled too.
    m_x->click(settings, colourButton(0).rect.center());
    QString dialog;
    TRY_VERIFY(!(dialog = m_x->windowWithTitle(pid, u"色を選択"_s)).isEmpty());
    QVERIFY(escapeDialog(dialog));
    QCOMPARE(m_x->windowsOf(pid).size(), 2);

    // Open from the frame, close with the closing button or the window manager, twice each.
    for (int cycle = 0; cycle < 4; ++cycle) {
        if (cycle > 0) {
            m_x->click(clock, QPoint(2, 2));
            TRY_VERIFY(!(settings = m_x->windowWithTitle(pid, u"設定"_s)).isEmpty());
        }
        if (cycle % 2)
            m_x->click(settings, ClosingButton.rect.center());
        else
            m_x->run(QStringLiteral("wmctrl"),
                     {QStringLiteral("-i"), QStringLiteral("-c"), settings});
        TRY_COMPARE(m_x->windowsOf(pid), QStringList{clock});
    }
    QCOMPARE(m_clock->state(), QProcess::Running);
}

void ProgramTest::noDefiniteLeakUnderValgrind()
{
#ifdef VARNELO_SANITIZED
    QSKIP("the sanitizer build checks leaks itself and cannot run under valgrind");
#endif
    const QString log = QDir::temp().filePath(
            QStringLiteral("varnelo-memcheck-%1.log").arg(QCoreApplication::applicationPid()));
    QFile::remove(log);
    m_clock = m_x->launch(QStringLiteral("valgrind"),
                          {QStringLiteral("--tool=memcheck"), QStringLiteral("--leak-check=full"),
                           QStringLiteral("--show-leak-kinds=definite"),
                           QStringLiteral("--log-file=") + log, Binary});
    // Valgrind runs the program many times slower, the more so on a busy machine: its steps
    // share one allowance.
    const QDeadlineTimer allowance(240000);
    auto left = [&] { return int(std::max<qint64>(allowance.remainingTime(), 0)); };
    QString clock;
    QVERIFY(waitFor(
            [&] {
                return !(clock = m_x->windowWithTitle(m_clock->processId(), u"Varnelo"_s))
                                .isEmpty();
            },
            left()));
    VERIFY_PANELS(clock, nullptr, 1, left());
    m_x->click(clock, QPoint(2, 2));
    QString settings;
    QVERIFY(waitFor(
            [&] {
                return !(settings = m_x->windowWithTitle(m_clock->processId(), u"設定"_s))
                                .isEmpty();
            },
            left()));
    m_x->run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), settings});
    m_x->run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), clock});
    QVERIFY(m_clock->waitForFinished(upTo(left())));
    QCOMPARE(m_clock->exitCode(), 0);

    // A definitely lost block is the program's when the first frame after the allocator is in
    // the program's binary.
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    file.remove();
    QStringList ours;
    for (int i = 0; i < lines.size(); ++i) {
        if (!lines.at(i).contains(u"definitely lost in loss record"))
            continue;
        for (int j = i + 1; j < lines.size() && lines.at(j).contains(u"0x"); ++j) {
            const QString &frame = lines.at(j);
            if (frame.contains(u"vgpreload_memcheck"))
                continue;
            if (frame.contains(Binary))
                ours << lines.mid(i, j - i + 1).join(u'\n');
            break;
        }
    }
    QVERIFY2(ours.isEmpty(), qPrintable(ours.join(u"\n\n")));
    QVERIFY2(lines.join(u'\n').contains(u"LEAK SUMMARY")
                     || lines.join(u'\n').contains(u"All heap blocks were freed"),
             "valgrind wrote no leak report");
}

QTEST_GUILESS_MAIN(ProgramTest)
#include "tst_program.moc"
