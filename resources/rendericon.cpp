// Renders the one icon source (an XPM) into the files the desktop wants:
//   rendericon SOURCE.xpm OUT.svg|OUT.png [SIZE]
// PNGs larger than the source are scaled by whole pixels, so the icon stays sharp; smaller
// ones are scaled smoothly. The SVG draws each run of same-coloured pixels as a rectangle.

#include <QFile>
#include <QImage>
#include <QTextStream>

#include <cstdio>

namespace {

int fail(const char *what)
{
    std::fprintf(stderr, "rendericon: %s\n", what);
    return 1;
}

bool writeSvg(const QImage &image, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QTextStream out(&file);
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << image.width() << "\" height=\""
        << image.height() << "\" viewBox=\"0 0 " << image.width() << ' ' << image.height()
        << "\" shape-rendering=\"crispEdges\">\n";
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width();) {
            const QRgb colour = image.pixel(x, y);
            int run = 1;
            while (x + run < image.width() && image.pixel(x + run, y) == colour)
                ++run;
            if (qAlpha(colour) != 0) {
                out << "<rect x=\"" << x << "\" y=\"" << y << "\" width=\"" << run
                    << "\" height=\"1\" fill=\"" << QString::asprintf("#%06x", colour & 0xffffff)
                    << "\"/>\n";
            }
            x += run;
        }
    }
    out << "</svg>\n";
    return out.status() == QTextStream::Ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3)
        return fail("usage: rendericon SOURCE.xpm OUT.svg|OUT.png [SIZE]");
    const QImage source
            = QImage(QString::fromLocal8Bit(argv[1])).convertToFormat(QImage::Format_ARGB32);
    if (source.isNull())
        return fail("cannot read the icon source");
    const QString out = QString::fromLocal8Bit(argv[2]);
    if (out.endsWith(QLatin1String(".svg")))
        return writeSvg(source, out) ? 0 : fail("cannot write the SVG");

    const int size = argc > 3 ? QByteArray(argv[3]).toInt() : source.width();
    if (size <= 0)
        return fail("the size must be a positive number");
    const Qt::TransformationMode mode
            = size % source.width() == 0 ? Qt::FastTransformation : Qt::SmoothTransformation;
    const QImage scaled = source.scaled(size, size, Qt::IgnoreAspectRatio, mode);
    return scaled.save(out, "PNG") ? 0 : fail("cannot write the PNG");
}
