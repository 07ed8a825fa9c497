#pragma once

#include <QRect>

// The window layouts are written in twips (1/1440 inch). At 96 dpi 15 twips make one
// logical pixel; Qt scales logical pixels for high-DPI screens.
namespace Twips {
constexpr int PerPixel = 15;

// To the nearest pixel, at the layout's own size (scale 1) or grown by `scale` (>= 1), as it
// grows with a larger system font. Each length is rounded on its own, so that equal lengths
// stay equal (every button keeps one size). The layouts' lengths are whole pixels at scale 1,
// which they keep exactly.
constexpr int toPixels(int twips, double scale = 1)
{
    return qRound(twips * scale / PerPixel);
}

constexpr QSize size(int width, int height, double scale = 1)
{
    return QSize(toPixels(width, scale), toPixels(height, scale));
}

constexpr QRect rect(int left, int top, int width, int height, double scale = 1)
{
    return QRect(toPixels(left, scale), toPixels(top, scale), toPixels(width, scale),
                 toPixels(height, scale));
}
} // namespace Twips
