#pragma once

#include "colourvalue.h"

#include <QWidget>

// A widget's palette colour as a colour target: read and written as colour values, and
// repainted at once.
namespace ColourTarget {

inline quint32 get(const QWidget *widget, QPalette::ColorRole role)
{
    return ColourValue::fromColor(widget->palette().color(role));
}

inline void set(QWidget *widget, QPalette::ColorRole role, const QColor &colour)
{
    QPalette colours = widget->palette();
    colours.setColor(role, colour);
    widget->setPalette(colours);
}

inline void set(QWidget *widget, QPalette::ColorRole role, quint32 value)
{
    set(widget, role, ColourValue::toColor(value));
}

} // namespace ColourTarget
