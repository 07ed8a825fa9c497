#include "panellabel.h"

#include "colourtarget.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int BorderWidth = 1;
}

PanelLabel::PanelLabel(QWidget *parent)
    : QLabel(parent)
{
    setAutoFillBackground(true);
    setAlignment(Qt::AlignCenter);
    setContentsMargins(BorderWidth, BorderWidth, BorderWidth, BorderWidth);
    followDefaultColours();
    parent->installEventFilter(this);
}

quint32 PanelLabel::backColor() const
{
    return ColourTarget::get(this, QPalette::Window);
}

void PanelLabel::setBackColor(quint32 value)
{
    m_backColorWritten = true;
    ColourTarget::set(this, QPalette::Window, value);
}

quint32 PanelLabel::foreColor() const
{
    return ColourTarget::get(this, QPalette::WindowText);
}

void PanelLabel::setForeColor(quint32 value)
{
    m_foreColorWritten = true;
    ColourTarget::set(this, QPalette::WindowText, value);
}

void PanelLabel::followDefaultColours()
{
    // The colours not yet written are the application's, pinned on the panel itself: inherited
    // from the window they would take the frame's colour too.
    const QPalette defaults = QApplication::palette();
    QPalette colours = palette();
    for (const auto &[role, written] : {std::pair(QPalette::Window, m_backColorWritten),
                                        std::pair(QPalette::WindowText, m_foreColorWritten)}) {
        if (written)
            continue;
        for (const QPalette::ColorGroup group :
             {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            colours.setBrush(group, role, defaults.brush(group, role));
    }
    setPalette(colours);
}

bool PanelLabel::eventFilter(QObject *watched, QEvent *event)
{
    // A new application palette (light to dark, another theme) reaches the window, not the
    // panels, whose pinned colours keep them from seeing any change of their own.
    if (watched == parent()
        && (event->type() == QEvent::ApplicationPaletteChange
            || event->type() == QEvent::PaletteChange))
        followDefaultColours();
    return QLabel::eventFilter(watched, event);
}

void PanelLabel::setAutoSize(QSize emptySize, int top, int doubledCentre)
{
    m_autoSize = true;
    m_emptySize = emptySize;
    m_top = top;
    m_doubledCentre = doubledCentre;
    fitToText();
}

void PanelLabel::setCentreLine(int doubledCentre)
{
    m_doubledCentre = doubledCentre;
    if (m_autoSize)
        fitToText();
}

void PanelLabel::setCaption(const QString &caption)
{
    setText(caption);
    if (m_autoSize)
        fitToText();
}

void PanelLabel::preloadGlyphs(const QString &glyphs)
{
    // The widget's resolution and pixel ratio, so that the glyphs land in the cache its own
    // painting reads. That cache keeps a glyph once for each quarter pixel it may start at.
    constexpr int SubPixelPositions = 4;
    const QFont font(this->font(), this);
    const QFontMetrics metrics(font, this);
    QImage scratch(QSize(metrics.maxWidth() + 1, metrics.height()) * devicePixelRatio(),
                   QImage::Format_ARGB32_Premultiplied);
    scratch.setDevicePixelRatio(devicePixelRatio());
    scratch.fill(Qt::transparent);
    QPainter painter(&scratch);
    painter.setFont(font);
    for (const QChar glyph : glyphs) {
        for (int i = 0; i < SubPixelPositions; ++i)
            painter.drawText(QPointF(qreal(i) / SubPixelPositions, metrics.ascent()), glyph);
    }
}

void PanelLabel::fitToText()
{
    const QFontMetrics metrics = fontMetrics();
    const int width = m_emptySize.width() + metrics.horizontalAdvance(text());
    const int height = qMax(m_emptySize.height(), metrics.height() + 2 * BorderWidth);
    setGeometry((m_doubledCentre - width) / 2, m_top, width, height);
}

void PanelLabel::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void PanelLabel::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    // The border keeps the theme's shadow colour whatever text colour the panel has. It is
    // drawn in whole device pixels, as a plain box frame is: in logical pixels at 1.75 an edge
    // would take 1 or 2 device pixels by where the panel lands between them. The panel's
    // edges are rounded as its background's are, and each side is BorderWidth rounded.
    QPainter painter(this);
    const QTransform toDevice = painter.deviceTransform();
    const QRectF exact = toDevice.mapRect(QRectF(rect()));
    const QRect edges(QPoint(qRound(exact.left()), qRound(exact.top())),
                      QPoint(qRound(exact.right()) - 1, qRound(exact.bottom()) - 1));
    const int line = qMax(1, qRound(BorderWidth * toDevice.m11()));
    const QColor colour = QApplication::palette().color(QPalette::Shadow);
    const QTransform fromDevice = toDevice.inverted();
    for (const QRect &side : {QRect(edges.left(), edges.top(), edges.width(), line),
                              QRect(edges.left(), edges.bottom() + 1 - line, edges.width(), line),
                              QRect(edges.left(), edges.top(), line, edges.height()),
                              QRect(edges.right() + 1 - line, edges.top(), line, edges.height())})
        painter.fillRect(fromDevice.mapRect(QRectF(side)), colour);
}
