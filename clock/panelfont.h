#pragma once

#include <QStringList>

// The panels' font: the layout's Japanese font, then Debian's metric-compatible stand-in.
namespace PanelFont {

// Each font by the names Qt may list it under: its Japanese name, which Qt lists under a
// Japanese locale, and its Latin name.
QStringList preferredFamilies();

// What the panels ask Qt for, given the families Qt lists as installed: the first preferred
// one installed, alone, since every family Qt cannot find costs a fontconfig fallback
// search at start-up; all of them when none is, so that fontconfig supplies the nearest
// Japanese font.
QStringList families(const QStringList &installed);

} // namespace PanelFont
