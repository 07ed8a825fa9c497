#include "xsession.h"

#include <QtTest>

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

// Reads the two bordered panels off a picture of the clock's client area.
Panels findPanels(const QImage &image)
{
    Panels panels;
    panels.frame = image.pixel(1, 1);
    panels.border = image.pixel(8, 32);
    panels.time = QRect(8, 32, 73, 25);
    // The date panel's top edge is the run of border pixels on row 8.
    int left = -1;
    int right = -1;
    for (int x = 0; x < image.width(); ++x) {
        if (image.pixel(x, 8) == panels.border) {
            if (left < 0)
                left = x;
            right = x;
        }
    }
    int bottom = 8;
    while (left >= 0 && bottom + 1 < image.height()
           && image.pixel(left, bottom + 1) == panels.border)
        ++bottom;
    panels.date = QRect(QPoint(left, 8), QPoint(right, bottom));
    return panels;
}

// Whether the rectangle's one-pixel outline is all in the border colour and the pixels just
// outside it are all in the frame colour.
bool outlined(const QImage &image, const QRect &r, QRgb border, QRgb frame)
{
    for (int x = r.left(); x <= r.right(); ++x) {
        if (image.pixel(x, r.top()) != border || image.pixel(x, r.bottom()) != border
            || image.pixel(x, r.top() - 1) != frame || image.pixel(x, r.bottom() + 1) != frame)
            return false;
    }
    for (int y = r.top(); y <= r.bottom(); ++y) {
        if (image.pixel(r.left(), y) != border || image.pixel(r.right(), y) != border
            || image.pixel(r.left() - 1, y) != frame || image.pixel(r.right() + 1, y) != frame)
            return false;
    }
    return true;
}

int countPixels(const QImage &image, const QRect &r, QRgb colour)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += image.pixel(x, y) == colour;
    return n;
}

} // namespace

class ProgramTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void noDisplayIsOneLineAndStatusOne_data();
    void noDisplayIsOneLineAndStatusOne();
    void startsWithTheClockAsDescribed();
    void closingTheClockAloneEndsTheProgram();
    void settingsWindowKeepsTheProgramAlive();
    void pickedColourPaintsOnlyItsTarget();

private:
    // Starts the clock on a fresh display and waits for its window.
    QString startClock();

    std::unique_ptr<XSession> m_x;
    QProcess *m_clock = nullptr;
};

void ProgramTest::init()
{
    if (QByteArray(QTest::currentTestFunction()).startsWith("noDisplay"))
        return;
    m_x = std::make_unique<XSession>();
    QString error;
    QVERIFY2(m_x->start(&error), qPrintable(error));
}

void ProgramTest::cleanup()
{
    m_x.reset();
    m_clock = nullptr;
}

QString ProgramTest::startClock()
{
    m_clock = m_x->launch(Binary);
    QString window;
    QDeadlineTimer deadline(Timeout);
    while (window.isEmpty() && !deadline.hasExpired()) {
        window = m_x->windowWithTitle(m_clock->processId(), QStringLiteral("Varnelo"));
        if (window.isEmpty())
            QTest::qWait(20);
    }
    return window;
}

void ProgramTest::noDisplayIsOneLineAndStatusOne_data()
{
    QTest::addColumn<QString>("display");
    QTest::newRow("no display variable") << QString();
    QTest::newRow("display that cannot be opened") << QStringLiteral("no-such-host/unix:0");
}

void ProgramTest::noDisplayIsOneLineAndStatusOne()
{
    QFETCH(QString, display);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"})
        env.remove(QLatin1String(name));
    if (!display.isEmpty())
        env.insert(QStringLiteral("DISPLAY"), display);
    QProcess clock;
    clock.setProcessEnvironment(env);
    clock.start(Binary);
    QVERIFY(clock.waitForFinished(Timeout));
    QCOMPARE(clock.exitStatus(), QProcess::NormalExit);
    QCOMPARE(clock.exitCode(), 1);
    const QList<QByteArray> lines = clock.readAllStandardError().trimmed().split('\n');
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith("varnelo: "), lines.first().constData());
    QVERIFY2(lines.first().contains("display"), lines.first().constData());
}

void ProgramTest::startsWithTheClockAsDescribed()
{
    const QString clock = startClock();
    QVERIFY(!clock.isEmpty());
    QCOMPARE(m_x->windowsOf(m_clock->processId()), QStringList{clock});

    // Both panels drawn, at the positions and sizes of the layout, to the pixel.
    QImage image;
    QTRY_VERIFY_WITH_TIMEOUT((image = m_x->grab(clock)).size() == QSize(89, 61)
                                     && findPanels(image).border != findPanels(image).frame,
                             Timeout);
    const Panels panels = findPanels(image);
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
}

void ProgramTest::closingTheClockAloneEndsTheProgram()
{
    const QString clock = startClock();
    QVERIFY(!clock.isEmpty());
    // The window manager's close, as from the title bar's close button.
    m_x->run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), clock});
    QVERIFY(m_clock->waitForFinished(Timeout));
    QCOMPARE(m_clock->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_clock->exitCode(), 0);
}

void ProgramTest::settingsWindowKeepsTheProgramAlive()
{
    const QString clock = startClock();
    QVERIFY(!clock.isEmpty());
    const qint64 pid = m_clock->processId();

    for (int press = 0; press < 3; ++press)
        m_x->click(clock, QPoint(2, 2), press + 1);
    QString settings;
    QTRY_VERIFY_WITH_TIMEOUT(!(settings = m_x->windowWithTitle(pid, u"設定"_qs)).isEmpty(),
                             Timeout);
    // Fixed size: minimum and maximum are both the described client size.
    const QByteArray hints
            = m_x->run(QStringLiteral("xprop"),
                       {QStringLiteral("-id"), settings, QStringLiteral("WM_NORMAL_HINTS")});
    QVERIFY2(hints.contains("minimum size: 119 by 300")
                     && hints.contains("maximum size: 119 by 300"),
             hints.constData());

    m_x->run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-c"), clock});
    QTRY_COMPARE_WITH_TIMEOUT(m_x->windowsOf(pid), QStringList{settings}, Timeout);

    // Still alive and answering: a colour button opens the dialog; Escape closes it.
    m_x->click(settings, QPoint(56, 24 + 48));
    QString dialog;
    QTRY_VERIFY_WITH_TIMEOUT(!(dialog = m_x->windowWithTitle(pid, u"色を選択"_qs)).isEmpty(),
                             Timeout);
    m_x->key(dialog, {QStringLiteral("Escape")});
    QTRY_COMPARE_WITH_TIMEOUT(m_x->windowsOf(pid), QStringList{settings}, Timeout);
    QCOMPARE(m_clock->state(), QProcess::Running);

    // The closing button, clicked for real, unloads the last window: the program ends.
    m_x->click(settings, QPoint(56, 272));
    QVERIFY(m_clock->waitForFinished(Timeout));
    QCOMPARE(m_clock->exitCode(), 0);
}

void ProgramTest::pickedColourPaintsOnlyItsTarget()
{
    const QString clock = startClock();
    QVERIFY(!clock.isEmpty());
    const qint64 pid = m_clock->processId();
    QImage before;
    QTRY_VERIFY_WITH_TIMEOUT((before = m_x->grab(clock)).size() == QSize(89, 61)
                                     && findPanels(before).border != findPanels(before).frame,
                             Timeout);
    const Panels panels = findPanels(before);

    m_x->click(clock, QPoint(2, 2));
    QString settings;
    QTRY_VERIFY_WITH_TIMEOUT(!(settings = m_x->windowWithTitle(pid, u"設定"_qs)).isEmpty(),
                             Timeout);
    m_x->click(settings, QPoint(56, 24)); // 外フレーム色
    QString dialog;
    QTRY_VERIFY_WITH_TIMEOUT(!(dialog = m_x->windowWithTitle(pid, u"色を選択"_qs)).isEmpty(),
                             Timeout);
    // Into the dialog's HTML field (Alt+H), a new colour, then Enter for OK.
    m_x->key(dialog,
             {QStringLiteral("alt+h"), QStringLiteral("ctrl+a"), QStringLiteral("numbersign"),
              QStringLiteral("f"), QStringLiteral("f"), QStringLiteral("8"), QStringLiteral("0"),
              QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("Return")});
    QTRY_VERIFY_WITH_TIMEOUT(m_x->windowWithTitle(pid, u"色を選択"_qs).isEmpty(), Timeout);

    const QRgb orange = qRgb(0xff, 0x80, 0x00);
    QImage after;
    QTRY_COMPARE_WITH_TIMEOUT((after = m_x->grab(clock)).pixel(1, 1), orange, Timeout);
    // The whole frame, and nothing inside or on the panels.
    const int panelPixels = panels.date.width() * panels.date.height()
            + panels.time.width() * panels.time.height();
    QCOMPARE(countPixels(after, after.rect(), orange), 89 * 61 - panelPixels);
    for (const QRect &r : {panels.date, panels.time}) {
        QCOMPARE(countPixels(after, r, orange), 0);
        QCOMPARE(after.copy(r), before.copy(r));
    }
    const QString shot = QDir::temp().filePath(QStringLiteral("varnelo-e2e-colour.png"));
    after.save(shot);
    qInfo("screenshot: %s", qPrintable(shot));
}

QTEST_GUILESS_MAIN(ProgramTest)
#include "tst_program.moc"
