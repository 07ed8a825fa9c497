// A digit's first drawing loads its glyph from the font file (the time panel's emboldened),
// which is half the cost of the repaint that shows a new minute. The clock loads the time
// panel's glyphs once at start-up; these tests count FreeType's glyph loads to see that no
// later repaint does. Their own program: the font cache is the process's, and the first test
// must find it empty of the panels' fonts.
#include "app/application.h"
#include "app/windows.h"
#include "clock/datetimetexts.h"
#include "clock/form2.h"
#include "clock/panellabel.h"
#include "testsupport.h"

#include <QtTest>

#include <dlfcn.h>

using namespace Qt::StringLiterals;

namespace {
int glyphLoads = 0;
}

// Every font engine Qt draws with here loads its glyphs through this function of FreeType's;
// the test's own definition comes first and passes each call on to the library's.
extern "C" int FT_Load_Glyph(void *face, unsigned int glyph, qint32 flags);
extern "C" int FT_Load_Glyph(void *face, unsigned int glyph, qint32 flags)
{
    using Load = int (*)(void *, unsigned int, qint32);
    static const auto load = reinterpret_cast<Load>(dlsym(RTLD_NEXT, "FT_Load_Glyph"));
    ++glyphLoads;
    return load(face, glyph, flags);
}

class GlyphsTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { failOnUnexpectedWarnings(); }
    void newMinutesLoadNoGlyph();
    void preloadedGlyphsDrawnAnywhere_data();
    void preloadedGlyphsDrawnAnywhere();
};

void GlyphsTest::newMinutesLoadNoGlyph()
{
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    const QDate day(2024, 3, 5);
    FixedClock wallClock(QDateTime(day, QTime(0, 0, 30)));
    Form2 *clock = Windows::get<Form2>();
    clock->Show();
    QVERIFY(QTest::qWaitForWindowExposed(clock));
    // Whatever the window posted as it loaded, the glyphs' loading among it.
    QCoreApplication::sendPostedEvents();
    clock->repaint();
    QVERIFY2(glyphLoads > 0, "FreeType's glyph loads are not seen: the count proves nothing");

    // The first hour's minutes bring the digits 1 to 9 one after another.
    for (const QTime time : {QTime(0, 1), QTime(0, 2), QTime(0, 13), QTime(1, 45), QTime(6, 7),
                             QTime(8, 59), QTime(19, 9)}) {
        glyphLoads = 0;
        wallClock.set(QDateTime(day, time));
        tick(clock);
        QCOMPARE(clock->label2()->text(), time.toString(u"h:mm"_s));
        clock->label2()->repaint();
        QVERIFY2(glyphLoads == 0,
                 qPrintable(u"%1 glyphs loaded to show %2"_s.arg(glyphLoads)
                                    .arg(clock->label2()->text())));
    }
    Windows::unloadAll();
}

void GlyphsTest::preloadedGlyphsDrawnAnywhere_data()
{
    // A size of its own in each row: glyphs cached in an earlier row would prove nothing.
    QTest::addColumn<qreal>("pointSize");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<int>("width");
    QTest::newRow("bold, an even width") << 11.0 << true << 74;
    QTest::newRow("bold, an odd width") << 13.0 << true << 75;
    QTest::newRow("bold, a width a pixel more") << 17.0 << true << 76;
    QTest::newRow("regular, an odd width") << 19.0 << false << 73;
    QTest::newRow("regular, a wide panel") << 23.0 << false << 141;
}

void GlyphsTest::preloadedGlyphsDrawnAnywhere()
{
    QFETCH(qreal, pointSize);
    QFETCH(bool, bold);
    QFETCH(int, width);

    QWidget window;
    window.resize(200, 60);
    PanelLabel label(&window);
    QFont font = label.font();
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    label.setFont(font);
    label.setGeometry(4, 4, width, 30);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    glyphLoads = 0;
    label.preloadGlyphs(u"0123456789:"_s);
    QVERIFY2(glyphLoads > 0, "FreeType's glyph loads are not seen: the count proves nothing");
    // Centred, each text starts the glyphs at other fractions of a pixel.
    for (const QString &text : {u"0:00"_s, u"1:11"_s, u"12:34"_s, u"5:06"_s, u"7:58"_s, u"9:09"_s,
                                u"23:47"_s, u"16:29"_s}) {
        glyphLoads = 0;
        label.setCaption(text);
        label.repaint();
        QVERIFY2(glyphLoads == 0,
                 qPrintable(u"%1 glyphs loaded to show %2"_s.arg(glyphLoads).arg(text)));
    }
}

int main(int argc, char **argv)
{
    Application app(argc, argv);
    GlyphsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_glyphs.moc"
