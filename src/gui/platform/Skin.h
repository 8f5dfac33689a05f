// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's one dark look, shared by every window, control and result panel.
//
// Widgets opt into special looks with the dynamic property "skinRole", set before the
// widget is first shown; the style sheet asks only the kinds of widget that take them
// (a frame for "itemPanel", a line edit for "itemAddress", labels for the others):
//   "itemPanel"    the frame of one result panel
//   "itemName"     a result's name label (yellow)
//   "itemSize"     a result's size label (red)
//   "itemAddress"  a read-only address box (white text)
//   "link"         an underlined link label with a hand cursor (blue while hovered)
//   "copyright"    a red underlined link label
// and some looks follow further properties: a result panel's "selected" and "current", a
// result name's "taken", a line edit's "unreadable" (see repolish()).

#include <QString>

class QApplication;
class QWidget;

namespace zorvane::platform {

/// Applies the dark skin to the whole application: Fusion style, dark palette, the
/// skin's style sheet and the Noto Sans CJK SC font, so that Chinese texts render.
void applySkin(QApplication& app);

/// Re-applies the skin to `widget` after a property its style sheet reads has changed
/// (Qt does not notice a dynamic property's change by itself).
void repolish(QWidget& widget);

/// The style sheet applySkin() installs.
QString skinStyleSheet();

/// Family of the skin's font.
inline constexpr const char* kSkinFontFamily = "Noto Sans CJK SC";

} // namespace zorvane::platform
