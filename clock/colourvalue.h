#pragma once

#include <QColor>
#include <QtGlobal>

// A colour as one 32-bit number: red + 256 * green + 65536 * blue, highest byte 0.
namespace ColourValue {
quint32 fromColor(const QColor &color);
// The highest byte is not part of the colour and is ignored.
QColor toColor(quint32 value);
} // namespace ColourValue
