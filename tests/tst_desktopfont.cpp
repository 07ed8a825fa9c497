#include "endtoend.h"
#include "settingsbuttons.h"
#include "xdisplay.h"

#include <QDir>
#include <QLibraryInfo>
#include <QtTest>

using namespace Qt::StringLiterals;

// The real program under the desktop's own font, handed to it the way each desktop hands it
// to Qt: GNOME's settings daemon (xsettingsd here) read by Qt's GTK platform theme, and KDE
// Plasma's kdeglobals read by Plasma's platform theme. The settings window is looked at on a
// picture the X server took.

namespace {

const QString Binary = QStringLiteral(VARNELO_BINARY);

enum class FontRoute { Gnome, Plasma };

int distance(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
}

// The bounding box of a caption's ink in button r: in each row, the pixels well off the
// row's face colour (the most common one: the face may be a vertical gradient), at least half
// as far off as the text's strongest pixels, which leaves out the frame's soft outline and
// rounded corners whatever the style. Only the frame is left out, `frame` pixels on each side:
// a glyph cut at the button's edge shows there.
QRect captionInk(const QImage &image, const QRect &r, int frame)
{
    const QRect inner = r.adjusted(frame, frame, -frame, -frame);
    QList<QRgb> faces;
    int strongest = 0;
    for (int y = inner.top(); y <= inner.bottom(); ++y) {
        QHash<QRgb, int> counts;
        for (int x = inner.left(); x <= inner.right(); ++x)
            ++counts[image.pixel(x, y)];
        QRgb face = 0;
        int most = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            if (it.value() > most) {
                most = it.value();
                face = it.key();
            }
        }
        faces << face;
        for (int x = inner.left(); x <= inner.right(); ++x)
            strongest = qMax(strongest, distance(image.pixel(x, y), face));
    }
    QRect box;
    for (int y = inner.top(); y <= inner.bottom(); ++y) {
        for (int x = inner.left(); x <= inner.right(); ++x) {
            if (2 * distance(image.pixel(x, y), faces[y - inner.top()]) > strongest)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

QString describe(const QRect &r)
{
    return u"%1,%2 %3x%4"_s.arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Whether `actual` lies where the designed rectangle, scaled by `scale`, has it, to `slack`
// pixels on each edge.
bool scaledFrom(const QRect &actual, const QRect &designed, double scale, int slack)
{
    const auto near = [&](double expected, int edge) { return qAbs(expected - edge) <= slack; };
    return near(designed.left() * scale, actual.left())
            && near(designed.top() * scale, actual.top())
            && near((designed.right() + 1) * scale, actual.right() + 1)
            && near((designed.bottom() + 1) * scale, actual.bottom() + 1);
}

QString plasmaThemePlugin()
{
    const QDir dir(QLibraryInfo::path(QLibraryInfo::PluginsPath) + u"/platformthemes"_s);
    const QStringList found = dir.entryList({u"KDEPlasmaPlatformTheme*.so"_s}, QDir::Files);
    return found.isEmpty() ? QString() : dir.filePath(found.first());
}

} // namespace

class DesktopFontTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void captionsWholeUnderTheDesktopsFont_data();
    void captionsWholeUnderTheDesktopsFont();
    void windowTallerThanTheScreenOpensWhole();

private:
    // The desktop's font as GNOME hands it out: the settings daemon on the display, with the
    // font and, unless 0, the resolution in 1024ths of a dot per inch.
    bool startGnomeSettings(const QString &font, int dpi, QProcessEnvironment *env);
    // As Plasma hands it out: its configuration file, read by its own platform theme.
    bool writePlasmaSettings(const QString &font, QProcessEnvironment *env);
    QString startClock(const QProcessEnvironment &env);
    // Opens the settings window with a press on the clock's frame.
    QString openSettings(const QString &clock);
    // A window's size and place on the screen, as the X server has them.
    QRect geometry(const QString &window);

    std::unique_ptr<XDisplay> m_x;
    std::unique_ptr<QTemporaryDir> m_dir;
    QProcess *m_clock = nullptr;
};

void DesktopFontTest::init()
{
    if (RunDeadline.hasExpired())
        QFAIL("not run: the whole run had passed its deadline (VARNELO_TEST_SECONDS)");
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_x = std::make_unique<XDisplay>();
    QString error;
    QVERIFY2(m_x->start("800x600x24", &error), qPrintable(error));
}

void DesktopFontTest::cleanup()
{
    m_x.reset();
    m_dir.reset();
    m_clock = nullptr;
}

bool DesktopFontTest::startGnomeSettings(const QString &font, int dpi, QProcessEnvironment *env)
{
    const QString config = m_dir->filePath(u"xsettingsd.conf"_s);
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(u"Gtk/FontName \"%1\"\n"_s.arg(font).toUtf8());
    if (dpi)
        file.write(u"Xft/DPI %1\n"_s.arg(dpi).toUtf8());
    file.close();
    QProcess *daemon = m_x->launch(u"xsettingsd"_s, {u"-c"_s, config});
    // Ready once it owns the display's settings selection.
    QByteArray log;
    const bool ready = waitFor([&] {
        log += daemon->readAllStandardError();
        return log.contains("Took ownership of selection") || daemon->state() != QProcess::Running;
    });
    if (!ready || daemon->state() != QProcess::Running) {
        qWarning("xsettingsd did not start: %s", log.constData());
        return false;
    }
    env->insert(u"QT_QPA_PLATFORMTHEME"_s, u"gtk3"_s);
    env->insert(u"XDG_CURRENT_DESKTOP"_s, u"GNOME"_s);
    return true;
}

bool DesktopFontTest::writePlasmaSettings(const QString &font, QProcessEnvironment *env)
{
    // Plasma's own form of a font: family, points, then Qt's fields for the rest.
    const QStringList words = font.split(u' ');
    const QString family = words.mid(0, words.size() - 1).join(u' ');
    const QString points = words.constLast();
    const QString config = m_dir->filePath(u"config"_s);
    QFile file(config + u"/kdeglobals"_s);
    if (!QDir().mkpath(config) || !file.open(QIODevice::WriteOnly))
        return false;
    file.write(u"[General]\nfont=%1,%2,-1,5,400,0,0,0,0,0,0,0,0,0,0,1\n"_s.arg(family, points)
                       .toUtf8());
    file.close();
    env->insert(u"XDG_CONFIG_HOME"_s, config);
    env->insert(u"QT_QPA_PLATFORMTHEME"_s, u"kde"_s);
    env->insert(u"XDG_CURRENT_DESKTOP"_s, u"KDE"_s);
    env->insert(u"KDE_FULL_SESSION"_s, u"true"_s);
    env->insert(u"KDE_SESSION_VERSION"_s, u"6"_s);
    return true;
}

QString DesktopFontTest::startClock(const QProcessEnvironment &env)
{
    m_clock = m_x->launch(Binary, {}, env);
    QString window;
    waitFor([&] {
        return !(window = m_x->windowWithTitle(m_clock->processId(), u"Varnelo"_s)).isEmpty();
    });
    return window;
}

QString DesktopFontTest::openSettings(const QString &clock)
{
    m_x->click(clock, QPoint(2, 2));
    QString settings;
    waitFor([&] {
        return !(settings = m_x->windowWithTitle(m_clock->processId(), u"設定"_s)).isEmpty();
    });
    return settings;
}

QRect DesktopFontTest::geometry(const QString &window)
{
    const QString info = QString::fromUtf8(m_x->run(u"xwininfo"_s, {u"-id"_s, window}));
    const auto field = [&](const QString &name) {
        const QRegularExpressionMatch m = QRegularExpression(name + u":\\s*(-?\\d+)"_s).match(info);
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    };
    return QRect(field(u"Absolute upper-left X"_s), field(u"Absolute upper-left Y"_s),
                 field(u"Width"_s), field(u"Height"_s));
}

void DesktopFontTest::captionsWholeUnderTheDesktopsFont_data()
{
    QTest::addColumn<FontRoute>("desktop");
    QTest::addColumn<QString>("font");
    QTest::addColumn<int>("dpi");
    // Whether the window keeps its designed layout to the pixel.
    QTest::addColumn<bool>("designed");

    QTest::newRow("GNOME, Sans 9: the designed layout")
            << FontRoute::Gnome << u"Sans 9"_s << 0 << true;
    QTest::newRow("GNOME, Noto Sans 10") << FontRoute::Gnome << u"Noto Sans 10"_s << 0 << false;
    QTest::newRow("GNOME's default, Cantarell 11")
            << FontRoute::Gnome << u"Cantarell 11"_s << 0 << false;
    QTest::newRow("GNOME, Cantarell 11 and Large Text (120 dpi)")
            << FontRoute::Gnome << u"Cantarell 11"_s << 120 * 1024 << false;
    QTest::newRow("GNOME, large print: Sans 16") << FontRoute::Gnome << u"Sans 16"_s << 0 << false;
    // Fontconfig falls back to another family: the captions are measured in that one.
    QTest::newRow("GNOME, a family that is not installed")
            << FontRoute::Gnome << u"No Such Family 12"_s << 0 << false;
    QTest::newRow("Plasma's default, Noto Sans 10")
            << FontRoute::Plasma << u"Noto Sans 10"_s << 0 << false;
    QTest::newRow("Plasma, Cantarell 11") << FontRoute::Plasma << u"Cantarell 11"_s << 0 << false;
    QTest::newRow("Plasma, large print: Sans 16")
            << FontRoute::Plasma << u"Sans 16"_s << 0 << false;
}

void DesktopFontTest::captionsWholeUnderTheDesktopsFont()
{
    QFETCH(FontRoute, desktop);
    QFETCH(QString, font);
    QFETCH(int, dpi);
    QFETCH(bool, designed);

    QProcessEnvironment env = m_x->environment();
    if (desktop == FontRoute::Gnome) {
        QVERIFY(startGnomeSettings(font, dpi, &env));
    } else {
        if (plasmaThemePlugin().isEmpty())
            QSKIP("no Plasma platform theme for this Qt (Debian 12 has none for Qt 6)");
        QVERIFY(writePlasmaSettings(font, &env));
    }
    const QString clock = startClock(env);
    QVERIFY2(!clock.isEmpty(), qPrintable(m_x->diagnostics()));
    const qint64 pid = m_clock->processId();

    // Opened as a user opens it, with a press on the clock's frame.
    const QString settings = openSettings(clock);
    QVERIFY(!settings.isEmpty());
    QImage shot;
    QList<QRect> buttons;
    TRY_VERIFY((buttons = drawnButtons(shot = m_x->grab(settings))).size()
               == int(SettingsButtons.size()));
    QString name = QString::fromLatin1(QTest::currentDataTag()).toLower().remove(u'\'');
    name = name.replace(QRegularExpression(u"[^a-z0-9]+"_s), u"-"_s)
                   .remove(QRegularExpression(u"^-|-$"_s));
    const QString saved = QDir::temp().filePath(u"varnelo-desktopfont-%1.png"_s.arg(name));
    shot.save(saved);
    qInfo("screenshot: %s", qPrintable(saved));

    // The window keeps its proportions, and so do the buttons' places and sizes, to the
    // rounding of each length (and of the screen's scale).
    const double scale = shot.width() / double(DesignedSettingsWindow.width());
    if (designed) {
        QCOMPARE(shot.size(), DesignedSettingsWindow);
    } else {
        QVERIFY2(qAbs(shot.height() - DesignedSettingsWindow.height() * scale) <= 2,
                 qPrintable(u"%1x%2"_s.arg(shot.width()).arg(shot.height())));
    }
    for (int i = 0; i < buttons.size(); ++i) {
        const QRect expected = SettingsButtons[i].rect;
        if (designed)
            QCOMPARE(buttons[i], expected);
        else
            QVERIFY2(scaledFrom(buttons[i], expected, scale, 2),
                     qPrintable(u"button %1 at %2, window %3 times its designed size"_s.arg(
                             QString::fromLatin1(SettingsButtons[i].name), describe(buttons[i]),
                             QString::number(scale))));
    }

    // Every caption's ink inside its button, with some of the face on each side: a caption
    // cut at the edges reaches the frame.
    const int frame = 2;
    for (int i = 0; i < buttons.size(); ++i) {
        const QRect ink = captionInk(shot, buttons[i], frame);
        const QRect room = buttons[i].adjusted(frame + 1, frame + 1, -frame - 1, -frame - 1);
        QVERIFY2(!ink.isEmpty() && room.contains(ink),
                 qPrintable(u"%1: caption's ink at %2, in a button at %3; see %4"_s.arg(
                         QString::fromLatin1(SettingsButtons[i].name), describe(ink),
                         describe(buttons[i]), saved)));
    }

    // The first colour button still recolours the clock, through the colour dialog.
    m_x->click(settings, buttons[colourButton(0).target].center());
    QString dialog;
    TRY_VERIFY(!(dialog = m_x->windowWithTitle(pid, u"色を選択"_s)).isEmpty());
    // Into the dialog's HTML field (Alt+H), a new colour, then Enter for OK.
    m_x->key(dialog,
             {u"alt+h"_s, u"ctrl+a"_s, u"numbersign"_s, u"f"_s, u"f"_s, u"8"_s, u"0"_s, u"0"_s,
              u"0"_s, u"Return"_s});
    TRY_VERIFY(m_x->windowWithTitle(pid, u"色を選択"_s).isEmpty());
    TRY_VERIFY(m_x->grab(clock).pixel(1, 1) == qRgb(0xff, 0x80, 0x00));
}

void DesktopFontTest::windowTallerThanTheScreenOpensWhole()
{
    // A font whose captions need a window taller than the 600-pixel screen: whole captions
    // come first, so the window opens at its whole size, and stays usable.
    QProcessEnvironment env = m_x->environment();
    QVERIFY(startGnomeSettings(u"Sans 40"_s, 0, &env));
    const QString clock = startClock(env);
    QVERIFY2(!clock.isEmpty(), qPrintable(m_x->diagnostics()));
    const QString settings = openSettings(clock);
    QVERIFY(!settings.isEmpty());

    const QRect opened = geometry(settings);
    QVERIFY2(opened.height() > 600, qPrintable(describe(opened)));
    QVERIFY(qAbs(opened.height()
                 - opened.width() * double(DesignedSettingsWindow.height())
                         / DesignedSettingsWindow.width())
            <= 3);

    // The window manager moves it as any other window.
    const QPoint to = opened.topLeft() + QPoint(100, 0);
    m_x->run(u"xdotool"_s,
             {u"windowmove"_s, u"--sync"_s, settings, QString::number(to.x()),
              QString::number(to.y())});
    TRY_VERIFY(geometry(settings).topLeft() != opened.topLeft());
    QCOMPARE(geometry(settings).size(), opened.size());

    // A button past the screen's edge is reached from the keyboard: the fifth in the tab
    // order, 日付文字色, opens the colour dialog.
    QVERIFY(geometry(settings).top()
                    + SettingsButtons[3].rect.top() * opened.width()
                            / DesignedSettingsWindow.width()
            > 600);
    m_x->key(settings, {u"Tab"_s, u"Tab"_s, u"Tab"_s, u"Tab"_s, u"space"_s});
    TRY_VERIFY(!m_x->windowWithTitle(m_clock->processId(), u"色を選択"_s).isEmpty());
}

QTEST_GUILESS_MAIN(DesktopFontTest)
#include "tst_desktopfont.moc"
