/*
 * Hands out one of a few fixed pixmaps for a requested size. The constructor sorts them by width
 * so that pixmap can take the first one that is large enough. paint and scaledPixmap both go
 * through pixmap, and scaledPixmap asks for device pixels.
 */
#include "pixmapiconengine.h"

#include <QPainter>

#include <algorithm>

PixmapIconEngine::PixmapIconEngine(const QList<QPixmap> &pixmaps)
    : m_pixmaps(pixmaps)
{
    // Sorted once here, so the linear search in pixmap meets the smallest fit first.
    std::sort(m_pixmaps.begin(), m_pixmaps.end(),
              [](const QPixmap &a, const QPixmap &b) { return a.width() < b.width(); });
}

void PixmapIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode mode,
                             QIcon::State state)
{
    painter->drawPixmap(rect, pixmap(rect.size(), mode, state));
}

QPixmap PixmapIconEngine::pixmap(const QSize &size, QIcon::Mode, QIcon::State)
{
    if (m_pixmaps.isEmpty())
        return {};
    // The smallest that is large enough, as it is when it fits exactly, else scaled down.
    const auto fits = std::find_if(m_pixmaps.cbegin(), m_pixmaps.cend(), [&size](const QPixmap &p) {
        return p.width() >= size.width() && p.height() >= size.height();
    });
    const QPixmap &best = fits == m_pixmaps.cend() ? m_pixmaps.constLast() : *fits;
    // When none is large enough, the largest is returned unscaled: with 16 and 32 wide pixmaps, a
    // 48 request gets the 32 one as it is.
    if (best.size() == size || fits == m_pixmaps.cend())
        return best;
    return best.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QPixmap PixmapIconEngine::scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state,
                                       qreal scale)
{
    // At scale 2 a 16x16 request asks for 32x32 device pixels, and the ratio makes it paint at 16
    // logical pixels.
    QPixmap result = pixmap(size * scale, mode, state);
    result.setDevicePixelRatio(scale);
    return result;
}

QList<QSize> PixmapIconEngine::availableSizes(QIcon::Mode, QIcon::State)
{
    QList<QSize> sizes;
    for (const QPixmap &pixmap : std::as_const(m_pixmaps))
        sizes << pixmap.size();
    return sizes;
}

QIconEngine *PixmapIconEngine::clone() const
{
    return new PixmapIconEngine(m_pixmaps);
}
