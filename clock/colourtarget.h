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

inline void set(QWidget *widget, QPalette::ColorRole role, quint32 value)
{
    QPalette colours = widget->palette();
    colours.setColor(role, ColourValue::toColor(value));
    widget->setPalette(colours);
}

// A colour target takes colour values only: Qt's colour names and QColor would convert
// silently to a wrong value (Qt::red is 7).
void set(QWidget *, QPalette::ColorRole, Qt::GlobalColor) = delete;
void set(QWidget *, QPalette::ColorRole, const QColor &) = delete;

} // namespace ColourTarget
