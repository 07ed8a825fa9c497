#pragma once

#include <array>

// The settings window as designed, in twips: its buttons all of one size, one above the
// other. The tests take the buttons' places from here too.
namespace Form1Layout {
constexpr int ButtonLeft = 240;
constexpr int ButtonWidth = 1215;
constexpr int ButtonHeight = 495;
constexpr int ClientWidth = 1785;
constexpr int ClientHeight = 4500;
// The top edges, in the order of Form1::buttons().
constexpr std::array<int, 6> ButtonTops = {120, 840, 1560, 2280, 3000, 3840};
} // namespace Form1Layout
