// Renders the application icon into the files the desktop wants:
//   rendericon OUT.svg            the vector drawing, for scalable/
//   rendericon OUT.png SIZE       the vector drawing, antialiased, at SIZE pixels
//   rendericon OUT.png SIZE XPM   the 32 x 32 pixel drawing, for the small sizes
// The vector drawing is the pixel drawing's design: a yellow disc with a dark-red rim,
// twelve hour marks, a hand to the twelve, a shorter one to the three and a dark-red hub,
// transparent outside the disc.

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTextStream>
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

QString rect(const QRectF &r, const QColor &fill)
{
    return QStringLiteral("  <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"%5\"/>\n")
            .arg(r.x())
            .arg(r.y())
            .arg(r.width())
            .arg(r.height())
            .arg(fill.name());
}

QString svg()
{
    QString out = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" "
                                 "height=\"%1\" viewBox=\"0 0 %1 %1\">\n")
                          .arg(Size);
    out += QStringLiteral("  <circle cx=\"%1\" cy=\"%1\" r=\"%2\" fill=\"%3\" stroke=\"%4\" "
                          "stroke-width=\"%5\"/>\n")
                   .arg(Centre)
                   .arg(Centre - RimWidth / 2)
                   .arg(Face.name(), Rim.name())
                   .arg(RimWidth);
    for (int hour = 0; hour < 12; ++hour) {
        const QPointF at = markCentre(hour);
        out += rect(QRectF(qRound(100 * (at.x() - MarkSize / 2)) / 100.0,
                           qRound(100 * (at.y() - MarkSize / 2)) / 100.0, MarkSize, MarkSize),
                    Ink);
    }
    out += rect(MinuteHand, Ink);
    out += rect(HourHand, Ink);
    out += QStringLiteral("  <circle cx=\"%1\" cy=\"%1\" r=\"%2\" fill=\"%3\"/>\n")
                   .arg(Centre)
                   .arg(HubRadius)
                   .arg(Rim.name());
    return out + QStringLiteral("</svg>\n");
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
        QFile file(out);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Text) || file.write(svg().toUtf8()) < 0)
            return fail("cannot write the SVG");
        return 0;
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
