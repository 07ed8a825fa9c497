#pragma once

#include <QRect>

// The window layouts are written in twips (1/1440 inch). At 96 dpi 15 twips make one
// logical pixel; Qt scales logical pixels for high-DPI screens.
namespace Twips {
constexpr int PerPixel = 15;

constexpr int toPixels(int twips)
{
    return twips / PerPixel;
}

constexpr QSize size(int width, int height)
{
    return QSize(toPixels(width), toPixels(height));
}

constexpr QRect rect(int left, int top, int width, int height)
{
    return QRect(toPixels(left), toPixels(top), toPixels(width), toPixels(height));
}

// A layout grown by `scale` (>= 1), as it grows with a larger system font. Each length is
// rounded on its own, so that equal lengths stay equal (every button keeps one size), and a
// scale of 1 gives the pixels above exactly.
inline int toPixels(int twips, double scale)
{
    return qRound(twips * scale / PerPixel);
}

inline QSize size(int width, int height, double scale)
{
    return QSize(toPixels(width, scale), toPixels(height, scale));
}

inline QRect rect(int left, int top, int width, int height, double scale)
{
    return QRect(toPixels(left, scale), toPixels(top, scale), toPixels(width, scale),
                 toPixels(height, scale));
}
} // namespace Twips
