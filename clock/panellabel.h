#pragma once

#include <QLabel>

// A bordered text panel with its own background and text colour. It takes mouse presses
// itself, so that a press on it never reaches the window behind it. A colour not yet written
// follows the application's palette, also when that changes.
class PanelLabel : public QLabel
{
    Q_OBJECT

public:
    explicit PanelLabel(QWidget *parent);

    // Colour values: red + 256 * green + 65536 * blue.
    quint32 backColor() const;
    void setBackColor(quint32 value);
    quint32 foreColor() const;
    void setForeColor(quint32 value);

    // From now on setCaption sizes the label to its text: emptySize with nothing in it,
    // wider by the text's width, its top at `top` and its centre on the line
    // x = doubledCentre / 2.
    void setAutoSize(QSize emptySize, int top, int doubledCentre);
    // Moves the auto-sized label's centre to the line x = doubledCentre / 2.
    void setCentreLine(int doubledCentre);

    // The panel's text. With auto size on, the label also takes the size of the new text
    // (QLabel::setText leaves the geometry alone).
    void setCaption(const QString &caption);

    // Draws `glyphs` once out of sight in the panel's font, so that their first showing
    // finds them loaded.
    void preloadGlyphs(const QString &glyphs);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void fitToText();
    void followDefaultColours();

    bool m_backColorWritten = false;
    bool m_foreColorWritten = false;
    bool m_autoSize = false;
    QSize m_emptySize;
    int m_top = 0;
    int m_doubledCentre = 0;
};
