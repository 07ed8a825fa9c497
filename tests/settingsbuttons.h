#pragma once

#include <QImage>
#include <QList>
#include <QRect>

#include "app/twips.h"
#include "settings/form1layout.h"

#include <array>

// The settings window's six buttons from top to bottom: object name, caption, the colour
// target each one writes, as an index into colourTargets() (frame, date panel, time panel,
// date text, time text), or -1 for the closing button, and its place in logical pixels as
// designed (under the font the layout was made for), from the window's own description.
struct SettingsButton
{
    const char *name;
    const char16_t *caption;
    int target;
    QRect rect;
};

inline constexpr int ColourTargetCount = 5;

inline QRect designedSettingsButton(int row)
{
    using namespace Form1Layout;
    return Twips::rect(ButtonLeft, ButtonTops[row], ButtonWidth, ButtonHeight);
}

// The settings window's client area as designed.
inline const QSize DesignedSettingsWindow
        = Twips::size(Form1Layout::ClientWidth, Form1Layout::ClientHeight);

inline const std::array<SettingsButton, 6> SettingsButtons = {{
        {"Command1", u"外フレーム色", 0, designedSettingsButton(0)},
        {"Command2", u"日付文字盤色", 1, designedSettingsButton(1)},
        {"Command3", u"時間文字盤色", 2, designedSettingsButton(2)},
        {"Command5", u"日付文字色", 3, designedSettingsButton(3)},
        {"Command6", u"時間文字色", 4, designedSettingsButton(4)},
        {"Command4", u"設定の終了", -1, designedSettingsButton(5)},
}};

// The button that writes colour target `target`; the five colour buttons come first.
inline const SettingsButton &colourButton(int target)
{
    return SettingsButtons[target];
}

inline const SettingsButton &ClosingButton = SettingsButtons[5];

// The buttons as drawn on a picture of the settings window, top to bottom: the bands of rows
// with anything but the window's background in them, each as wide as what is drawn in it.
inline QList<QRect> drawnButtons(const QImage &image)
{
    QList<QRect> buttons;
    if (image.isNull())
        return buttons;
    const QRgb background = image.pixel(1, 1);
    QRect band;
    for (int y = 0; y < image.height(); ++y) {
        QRect row;
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != background)
                row |= QRect(x, y, 1, 1);
        }
        if (!row.isNull()) {
            band |= row;
        } else if (!band.isNull()) {
            buttons << band;
            band = QRect();
        }
    }
    if (!band.isNull())
        buttons << band;
    return buttons;
}
