// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/platform/SkinStyle.h"

#include <algorithm>

#include <QAbstractScrollArea>
#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QStyleOption>

namespace zorvane::platform {

namespace {

// The colours of the skin's style sheet (Skin.cpp), for the same widgets drawn without it.
constexpr QRgb kListBackground = 0x232427;
constexpr QRgb kPanelBackground = 0x2f3136;
constexpr QRgb kPanelBorder = 0x4a4d54;
constexpr QRgb kSelectedBackground = 0x1c3350;
constexpr QRgb kSelectedBorder = 0x4aa3ff;
constexpr QRgb kCurrentBorder = 0x9ec9ff;
constexpr int kPanelRadius = 3;

constexpr QRgb kNameText = 0xffd800;
constexpr QRgb kTakenNameText = 0xb09a3c;
constexpr QRgb kTakenMarkText = 0x5fbf6f;
constexpr QRgb kSizeText = 0xff6b6b;
constexpr QRgb kLinkText = 0x9ec9ff;
constexpr QRgb kCopyrightText = 0xff6b6b;

constexpr QRgb kControlText = 0xf0f0f0;
constexpr QRgb kDisabledText = 0x9a9da3;
constexpr QRgb kFocusBorder = 0x2f6fb3;

constexpr QRgb kButtonTop = 0x4a4e56;
constexpr QRgb kButtonBottom = 0x35383e;
constexpr QRgb kButtonBorder = 0x5a5e66;
constexpr QRgb kHoverTop = 0x58606b;
constexpr QRgb kHoverBottom = 0x40444b;
constexpr QRgb kHoverBorder = 0x6f7a88;
constexpr QRgb kPressedBackground = 0x2a2c30;
constexpr QRgb kDisabledBackground = 0x303236;
constexpr QRgb kDisabledBorder = 0x44474c;
constexpr int kButtonRadius = 3;

constexpr QRgb kTooltipBackground = 0x33353a;
constexpr QRgb kTooltipBorder = 0x4a4d54;

constexpr QRgb kEditBackground = 0x1e1f22;
constexpr QRgb kReadOnlyEditBackground = 0x25272b;
constexpr QRgb kAddressBackground = 0x1a1b1e;
constexpr QRgb kAddressText = 0xffffff;
constexpr QRgb kEditBorder = 0x55585e;
constexpr int kEditRadius = 2;
/// A button's border (1) and its padding (2 above and below, 8 left and right): the keyboard's
/// focus frame goes round what is inside.
constexpr QMargins kButtonContentMargins{9, 3, 9, 3};
/// The box's border (1) and its padding (0 above and below, 3 left and right).
constexpr QMargins kEditContentMargins{4, 1, 4, 1};

QColor colour(QRgb rgb)
{
    return QColor::fromRgb(rgb);
}

/// The skin's top-to-bottom gradient of a button, over the whole button.
QBrush buttonGradient(QRgb top, QRgb bottom)
{
    QLinearGradient gradient(0, 0, 0, 1);
    gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
    gradient.setColorAt(0, colour(top));
    gradient.setColorAt(1, colour(bottom));
    return QBrush(gradient);
}

/// Gives `widget` `palette` unless it has it already (say, from its panel): setting a
/// palette costs even when nothing changes.
void usePalette(QWidget& widget, const QPalette& palette)
{
    if (palette != widget.palette()) {
        widget.setPalette(palette);
    }
}

/// Sets `role` to `rgb` in every colour group of `widget`'s palette.
void setPaletteColour(QWidget& widget, QPalette::ColorRole role, QRgb rgb)
{
    QPalette palette = widget.palette();
    palette.setColor(role, colour(rgb));
    usePalette(widget, palette);
}

/// A button's colours: its text, and its face (as the sheet gives it).
void addButtonColours(QPalette& palette)
{
    palette.setColor(QPalette::ButtonText, colour(kControlText));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, colour(kDisabledText));
    const QBrush gradient = buttonGradient(kButtonTop, kButtonBottom);
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setBrush(group, QPalette::Button, gradient);
    }
    palette.setColor(QPalette::Disabled, QPalette::Button, colour(kDisabledBackground));
}

/// A line edit's colours: its text and its box.
void addEditColours(QPalette& palette, bool address, bool readOnly)
{
    palette.setColor(QPalette::Text, colour(address ? kAddressText : kControlText));
    palette.setColor(QPalette::Disabled, QPalette::Text, colour(kDisabledText));
    palette.setColor(QPalette::Base, colour(address    ? kAddressBackground
                                            : readOnly ? kReadOnlyEditBackground
                                                       : kEditBackground));
}

/// A rounded box: `fill` inside a border of `width` pixels in `border`, corners of
/// `radius` pixels, all inside `rect`.
void drawRoundedBox(QPainter& painter, const QRect& rect, const QBrush& fill, QRgb border,
                    int width, int radius)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal half = width / 2.0;
    const QRectF box = QRectF(rect).adjusted(half, half, -half, -half);
    const qreal inner = std::max<qreal>(0, radius - half);
    QPen pen(colour(border));
    pen.setWidth(width);
    painter.setPen(pen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box, inner, inner);
    painter.restore();
}

QString roleOf(const QWidget& widget)
{
    return widget.property("skinRole").toString();
}

void polishLabel(QLabel& label)
{
    const QString role = roleOf(label);
    if (role == QLatin1String("itemName")) {
        setPaletteColour(label, QPalette::WindowText,
                         label.property("taken").toBool() ? kTakenNameText : kNameText);
    } else if (role == QLatin1String("itemTaken")) {
        setPaletteColour(label, QPalette::WindowText, kTakenMarkText);
    } else if (role == QLatin1String("itemSize")) {
        setPaletteColour(label, QPalette::WindowText, kSizeText);
    } else if (role == QLatin1String("link")) {
        setPaletteColour(label, QPalette::WindowText, kLinkText);
    } else if (role == QLatin1String("copyright")) {
        setPaletteColour(label, QPalette::WindowText, kCopyrightText);
    }
}

void polishButton(QPushButton& button)
{
    QPalette palette = button.palette();
    addButtonColours(palette);
    usePalette(button, palette);
}

void polishEdit(QLineEdit& edit)
{
    QPalette palette = edit.palette();
    addEditColours(palette, roleOf(edit) == QLatin1String("itemAddress"), edit.isReadOnly());
    usePalette(edit, palette);
}

/// A result panel: its background, and the colours of its buttons and address box, which
/// they take from it as they are polished (one palette for the panel, not one for each).
void polishFrame(QFrame& frame)
{
    if (roleOf(frame) != QLatin1String("itemPanel")) {
        return;
    }
    QPalette palette = frame.palette();
    palette.setColor(
        QPalette::Window,
        colour(frame.property("selected").toBool() ? kSelectedBackground : kPanelBackground));
    addButtonColours(palette);
    addEditColours(palette, true, true);
    usePalette(frame, palette);
}

void drawButtonPanel(const QStyleOption& option, QPainter& painter)
{
    const QStyle::State state = option.state;
    QBrush fill = buttonGradient(kButtonTop, kButtonBottom);
    QRgb border = kButtonBorder;
    if (!(state & QStyle::State_Enabled)) {
        fill = colour(kDisabledBackground);
        border = kDisabledBorder;
    } else {
        if (state & QStyle::State_MouseOver) {
            fill = buttonGradient(kHoverTop, kHoverBottom);
            border = kHoverBorder;
        }
        if (state & (QStyle::State_Sunken | QStyle::State_On)) {
            fill = colour(kPressedBackground);
        }
        if (state & QStyle::State_HasFocus) {
            border = kFocusBorder;
        }
    }
    drawRoundedBox(painter, option.rect, fill, border, 1, kButtonRadius);
}

void drawEditPanel(const QStyleOption& option, QPainter& painter)
{
    const QRgb border = (option.state & QStyle::State_HasFocus) ? kFocusBorder : kEditBorder;
    drawRoundedBox(painter, option.rect, option.palette.base(), border, 1, kEditRadius);
}

void drawItemPanel(const QStyleOption& option, QPainter& painter, const QWidget& panel)
{
    const bool current = panel.property("current").toBool();
    const bool selected = panel.property("selected").toBool();
    const QRgb border = current ? kCurrentBorder : selected ? kSelectedBorder : kPanelBorder;
    drawRoundedBox(painter, option.rect, option.palette.window(), border, current ? 2 : 1,
                   kPanelRadius);
}

} // namespace

SkinStyle::SkinStyle(QStyle* base) : QProxyStyle(base)
{}

bool SkinStyle::drawsItself(const QWidget* widget) const
{
    // Under a style sheet a widget's style is the sheet's, which asks this one only for
    // what its rules leave open.
    return widget != nullptr && widget->style() == this;
}

void SkinStyle::polish(QWidget* widget)
{
    QProxyStyle::polish(widget);
    if (!drawsItself(widget)) {
        return;
    }
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        polishLabel(*label);
    } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
        polishButton(*button);
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        polishEdit(*edit);
    } else if (qobject_cast<QAbstractScrollArea*>(widget) != nullptr) {
        setPaletteColour(*widget, QPalette::Window, kListBackground);
    } else if (auto* frame = qobject_cast<QFrame*>(widget)) {
        polishFrame(*frame);
    }
}

void SkinStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                              QPainter* painter, const QWidget* widget) const
{
    if (element == PE_PanelTipLabel) {
        // A sheet with a tooltip rule draws the tooltip itself; here for the others.
        painter->fillRect(option->rect, colour(kTooltipBackground));
        painter->setPen(colour(kTooltipBorder));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        return;
    }
    if (drawsItself(widget)) {
        if (element == PE_PanelButtonCommand && qobject_cast<const QPushButton*>(widget)) {
            drawButtonPanel(*option, *painter);
            return;
        }
        if (element == PE_PanelLineEdit && qobject_cast<const QLineEdit*>(widget)) {
            drawEditPanel(*option, *painter);
            return;
        }
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void SkinStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                            const QWidget* widget) const
{
    if (element == CE_ShapedFrame && drawsItself(widget) &&
        roleOf(*widget) == QLatin1String("itemPanel")) {
        drawItemPanel(*option, *painter, *widget);
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
    // Reached by the keyboard, a button shows Fusion's focus frame inside its border.
    if (element == CE_PushButton && drawsItself(widget) && (option->state & State_HasFocus) != 0 &&
        (option->state & State_KeyboardFocusChange) != 0) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(*option);
        focus.rect = option->rect.marginsRemoved(kButtonContentMargins);
        QProxyStyle::drawPrimitive(PE_FrameFocusRect, &focus, painter, widget);
    }
}

QRect SkinStyle::subElementRect(SubElement element, const QStyleOption* option,
                                const QWidget* widget) const
{
    if (element == SE_LineEditContents && drawsItself(widget)) {
        return option->rect.marginsRemoved(kEditContentMargins);
    }
    return QProxyStyle::subElementRect(element, option, widget);
}

} // namespace zorvane::platform
