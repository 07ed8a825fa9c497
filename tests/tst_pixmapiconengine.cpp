/*
 * Tests the engine behind the window icon, built from a red 32 px square and a blue 64 px square.
 * For each requested size and device pixel ratio, the engine must pick the right square, scale it
 * down but never up, and keep the ratio on the result. A second test checks that the application's
 * icon offers exactly 32 and 64 px, the larger a whole-pixel double of the smaller.
 */
#include "app/application.h"
#include "app/form.h"
#include "app/pixmapiconengine.h"
#include "testsupport.h"

#include <QtTest>

using namespace Qt::StringLiterals;

// The window icon's engine: which of its pictures it hands out for a size and a device pixel
// ratio, and at what size.
namespace {

// A solid square, so any one pixel's colour tells which source picture a result came from.
QPixmap filled(int side, Qt::GlobalColor colour)
{
    QPixmap pixmap(side, side);
    pixmap.fill(colour);
    return pixmap;
}

} // namespace

class PixmapIconEngineTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void pixmapForSizeAndScale_data();
    void pixmapForSizeAndScale();
    void applicationIconIsThePictureAndItsWholePixelDouble();
};

void PixmapIconEngineTest::init()
{
    failOnUnexpectedWarnings();
}

void PixmapIconEngineTest::pixmapForSizeAndScale_data()
{
    QTest::addColumn<QSize>("requested");
    QTest::addColumn<qreal>("scale");
    QTest::addColumn<QSize>("pixels");
    QTest::addColumn<int>("drawing");

    // The drawing is the side of the picture it comes from: the 32 px one or its 64 px double.
    QTest::newRow("32 at 1: the picture as it is") << QSize(32, 32) << 1.0 << QSize(32, 32) << 32;
    QTest::newRow("16 at 1: the picture scaled down")
            << QSize(16, 16) << 1.0 << QSize(16, 16) << 32;
    QTest::newRow("24 at 1: the picture scaled down")
            << QSize(24, 24) << 1.0 << QSize(24, 24) << 32;
    QTest::newRow("48 at 1: the double scaled down") << QSize(48, 48) << 1.0 << QSize(48, 48) << 64;
    QTest::newRow("64 at 1: the double as it is") << QSize(64, 64) << 1.0 << QSize(64, 64) << 64;
    // 128 device pixels are asked at ratio 1, but the 64 px double is the largest source, so the
    // result stays 64 x 64.
    QTest::newRow("128 at 1: the double, never enlarged")
            << QSize(128, 128) << 1.0 << QSize(64, 64) << 64;
    // Asked 32 x 16, the result fits the smaller side, 16 x 16, keeping the square shape.
    QTest::newRow("wider than high: the picture, aspect kept")
            << QSize(32, 16) << 1.0 << QSize(16, 16) << 32;
    QTest::newRow("16 at 2: the picture as it is") << QSize(16, 16) << 2.0 << QSize(32, 32) << 32;
    QTest::newRow("32 at 2: the double as it is") << QSize(32, 32) << 2.0 << QSize(64, 64) << 64;
    QTest::newRow("24 at 2: the double scaled down") << QSize(24, 24) << 2.0 << QSize(48, 48) << 64;
    QTest::newRow("64 at 2: the double, never enlarged")
            << QSize(64, 64) << 2.0 << QSize(64, 64) << 64;
    // 32 at 1.5 needs 48 device pixels, more than the 32 px picture has, so the 64 px double is
    // scaled down to 48.
    QTest::newRow("32 at 1.5: the double scaled down")
            << QSize(32, 32) << 1.5 << QSize(48, 48) << 64;
    // 20 at 1.5 needs 30 device pixels, at most 32, so the red picture serves.
    QTest::newRow("20 at 1.5: the picture as it is") << QSize(20, 20) << 1.5 << QSize(30, 30) << 32;
}

void PixmapIconEngineTest::pixmapForSizeAndScale()
{
    QFETCH(QSize, requested);
    QFETCH(qreal, scale);
    QFETCH(QSize, pixels);
    QFETCH(int, drawing);

    // Given largest first: the engine orders them itself.
    PixmapIconEngine engine({filled(64, Qt::blue), filled(32, Qt::red)});
    const QPixmap pixmap = engine.scaledPixmap(requested, QIcon::Normal, QIcon::Off, scale);
    QCOMPARE(pixmap.size(), pixels);
    // The result carries the requested ratio, so its logical size is its pixel size divided by
    // scale.
    QCOMPARE(pixmap.devicePixelRatio(), scale);
    const QColor expected = drawing == 32 ? QColor(Qt::red) : QColor(Qt::blue);
    const QImage image = pixmap.toImage();
    // Both sources are solid, so the centre pixel alone tells red (32) from blue (64).
    QCOMPARE(image.pixelColor(image.width() / 2, image.height() / 2), expected);
    // The plain pixmap call is compared only at ratio 1, where it must agree with scaledPixmap in
    // size and source.
    if (scale == 1.0) {
        const QPixmap plain = engine.pixmap(requested, QIcon::Normal, QIcon::Off);
        QCOMPARE(plain.size(), pixels);
        QCOMPARE(plain.toImage().pixelColor(plain.width() / 2, plain.height() / 2), expected);
    }
}

void PixmapIconEngineTest::applicationIconIsThePictureAndItsWholePixelDouble()
{
    const QIcon icon = applicationIcon();
    QCOMPARE(icon.availableSizes(), (QList<QSize>{QSize(32, 32), QSize(64, 64)}));
    const QImage picture = icon.pixmap(QSize(32, 32), 1.0).toImage();
    // Asking 64 at ratio 1 returns the double unscaled, so the loop below compares its raw pixels
    // with the picture's.
    const QImage doubled = icon.pixmap(QSize(64, 64), 1.0).toImage();
    QCOMPARE(picture.size(), QSize(32, 32));
    // Every pixel of the picture becomes a 2 x 2 block of the same colour.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            QCOMPARE(doubled.pixel(x, y), picture.pixel(x / 2, y / 2));
    // The corners outside the disc are transparent.
    QCOMPARE(qAlpha(picture.pixel(0, 0)), 0);
}

int main(int argc, char **argv)
{
    // The program's own Application is built before qExec, so the tests run under it.
    Application app(argc, argv);
    PixmapIconEngineTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pixmapiconengine.moc"
