/*
 * Packs red into the low byte, green into the next and blue into the third: pure blue is 0xff0000.
 */
#include "colourvalue.h"

quint32 ColourValue::fromColor(const QColor &color)
{
    const QColor rgb = color.toRgb();
    return quint32(rgb.red()) | quint32(rgb.green()) << 8 | quint32(rgb.blue()) << 16;
}

QColor ColourValue::toColor(quint32 value)
{
    return QColor(int(value & 0xff), int(value >> 8 & 0xff), int(value >> 16 & 0xff));
}
