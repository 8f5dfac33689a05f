// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The skin's style: Fusion, plus the dark skin's own look for the widgets that are drawn
// without the skin's style sheet.
//
// A style sheet makes every widget under it cost several times its plain cost to build,
// polish and paint, whether any rule matches it or not. Parts of a window that hold many
// widgets (the result list) are therefore left out of the sheet (see skinByParts() in
// Skin.h) and drawn by this style alone, with the same colours, borders and corners as
// the sheet gives the rest:
//   - a frame with "skinRole" "itemPanel": the panel's background and rounded border, a
//     selected panel ("selected") darker blue, the current one ("current") with a light
//     frame; the colour of its background is also the palette's Window colour, and its
//     palette carries the colours of its buttons and address box, which they inherit;
//   - labels with "skinRole" "itemName" (yellow, or dimmer with "taken"), "itemTaken"
//     (green), "itemSize" (red), "link" (blue) and "copyright" (red): their palette's
//     WindowText;
//   - push buttons: the skin's gradient, border and rounded corners, lighter while
//     hovered, dark while pressed, grey while disabled, a blue border while focused and
//     Fusion's focus frame inside it when the keyboard brought the focus;
//   - line edits: the skin's box with a blue border while focused, white text on a darker
//     box with "skinRole" "itemAddress";
//   - a scroll area: the list's background;
//   - tooltips: the sheet's tooltip, whichever sheet the tooltip's widget has (a tooltip
//     takes the sheets of the widget it is for, none for a widget drawn by this style).
// Widgets under a style sheet are left to the sheet: this style changes nothing of them.
// A widget picks up a changed property when it is polished again (see repolish()).

#include <QProxyStyle>

namespace zorvane::platform {

class SkinStyle final : public QProxyStyle
{
    Q_OBJECT

public:
    /// Takes over `base` (Fusion).
    explicit SkinStyle(QStyle* base);

    void polish(QWidget* widget) override;
    using QProxyStyle::polish;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    QRect subElementRect(SubElement element, const QStyleOption* option,
                         const QWidget* widget) const override;

private:
    /// Whether `widget` is drawn by this style itself, with no style sheet in between.
    bool drawsItself(const QWidget* widget) const;
};

} // namespace zorvane::platform
