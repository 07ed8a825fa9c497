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
} // namespace Twips
