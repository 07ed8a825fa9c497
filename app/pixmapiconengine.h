#pragma once

#include <QIconEngine>
#include <QList>
#include <QPixmap>

// An icon made of a few fixed pixmaps, handed out as they are. Qt's own pixmap icon engine
// puts every pixmap it hands out into QPixmapCache, whose flush timer then wakes the
// program once more half a minute after start, for the window icon alone.
class PixmapIconEngine : public QIconEngine
{
public:
    explicit PixmapIconEngine(const QList<QPixmap> &pixmaps);

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QIconEngine *clone() const override;

private:
    QList<QPixmap> m_pixmaps; // smallest first
};
