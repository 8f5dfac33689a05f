// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's one dark look, shared by every window, control and result panel.
//
// The look is the skin's style sheet on every window, set as the window is first polished,
// over the skin's style (SkinStyle, Fusion underneath). A window that holds many widgets
// gives the sheet to some of its parts only (skinByParts()): the rest, e.g. the result
// list, is drawn by the skin's style alone, with the same colours, at a fraction of the
// sheet's cost per widget.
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

#include <initializer_list>

#include <QString>

class QApplication;
class QWidget;

namespace zorvane::platform {

/// Applies the dark skin to the whole application: the skin's style over Fusion, dark
/// palette, the skin's style sheet on every window and the Noto Sans CJK SC font, so that
/// Chinese texts render.
void applySkin(QApplication& app);

/// Gives the skin's style sheet to `parts` of `window` instead of to the whole window: the
/// rest of it is drawn by the skin's style alone (see SkinStyle.h for what it draws). Call
/// before the window is first shown. Windows opened from `window` (menus, dialogs,
/// tooltips) still get the sheet.
void skinByParts(QWidget& window, std::initializer_list<QWidget*> parts);

/// Re-applies the skin to `widget` after a property its style sheet reads has changed
/// (Qt does not notice a dynamic property's change by itself).
void repolish(QWidget& widget);

/// The style sheet applySkin() gives every window.
QString skinStyleSheet();

/// Family of the skin's font.
inline constexpr const char* kSkinFontFamily = "Noto Sans CJK SC";

} // namespace zorvane::platform
