// Renders the application icon into the files the desktop wants:
//   rendericon OUT.svg            the vector drawing, for scalable/
//   rendericon OUT.png SIZE       the vector drawing, antialiased, at SIZE pixels
//   rendericon OUT.png SIZE XPM   the 32 x 32 pixel drawing, for the small sizes
// The vector drawing is the pixel drawing's design, drawn by the same painter calls into the
// SVG and into the larger PNGs: a yellow disc with a dark-red rim,
// twelve hour marks, a hand to the twelve, a shorter one to the three and a dark-red hub,
// transparent outside the disc.

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>
#include <QtMath>

#include <cstdio>

namespace {

// The design on a 32-unit square, as the pixel drawing has it.
constexpr qreal Size = 32;
constexpr qreal Centre = 16;
const QColor Face(0xff, 0xff, 0x00);
const QColor Rim(0x80, 0x00, 0x00);
const QColor Ink(0x00, 0x00, 0x00);
constexpr qreal RimWidth = 1;
constexpr qreal MarkRadius = 12; // from the centre to the middle of each mark
constexpr qreal MarkSize = 2;
const QRectF MinuteHand(15, 6, 2, 10); // up to the twelve
const QRectF HourHand(16, 15, 8, 2); // right, towards the three
constexpr qreal HubRadius = 2;

QPointF markCentre(int hour)
{
    const qreal angle = qDegreesToRadians(hour * 30.0);
    return {Centre + MarkRadius * qSin(angle), Centre - MarkRadius * qCos(angle)};
}

void paint(QPainter &painter, int pixels)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(pixels / Size, pixels / Size);
    painter.setPen(QPen(Rim, RimWidth));
    painter.setBrush(Face);
    painter.drawEllipse(QPointF(Centre, Centre), Centre - RimWidth / 2, Centre - RimWidth / 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Ink);
    for (int hour = 0; hour < 12; ++hour)
        painter.drawRect(QRectF(markCentre(hour) - QPointF(MarkSize / 2, MarkSize / 2),
                                QSizeF(MarkSize, MarkSize)));
    painter.drawRect(MinuteHand);
    painter.drawRect(HourHand);
    painter.setBrush(Rim);
    painter.drawEllipse(QPointF(Centre, Centre), HubRadius, HubRadius);
}

int fail(const char *what)
{
    std::fprintf(stderr, "rendericon: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return fail("usage: rendericon OUT.svg | OUT.png SIZE [SOURCE.xpm]");
    const QString out = QString::fromLocal8Bit(argv[1]);
    if (out.endsWith(QLatin1String(".svg"))) {
        QSvgGenerator generator;
        generator.setFileName(out);
        generator.setSize(QSize(int(Size), int(Size)));
        generator.setViewBox(QRectF(0, 0, Size, Size));
        generator.setTitle(QStringLiteral("Varnelo"));
        QPainter painter;
        if (!painter.begin(&generator))
            return fail("cannot write the SVG");
        // The generator writes the painter's font with every group; without an application
        // its size would be an invalid -1 that SVG readers warn of.
        QFont font;
        font.setPointSize(8);
        painter.setFont(font);
        paint(painter, int(Size));
        return painter.end() ? 0 : fail("cannot write the SVG");
    }

    const int size = argc > 2 ? QByteArray(argv[2]).toInt() : 0;
    if (size <= 0)
        return fail("the size must be a positive number");
    QImage image;
    if (argc > 3) {
        const QImage source = QImage(QString::fromLocal8Bit(argv[3]));
        if (source.isNull())
            return fail("cannot read the pixel drawing");
        image = source.convertToFormat(QImage::Format_ARGB32)
                        .scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    } else {
        image = QImage(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paint(painter, size);
    }
    return image.save(out, "PNG") ? 0 : fail("cannot write the PNG");
}
