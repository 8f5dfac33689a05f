// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/platform/Skin.h"

#include <QApplication>
#include <QColor>
#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include "gui/platform/SkinStyle.h"

namespace zorvane::platform {

namespace {

/// Property of a window whose parts carry the style sheet (skinByParts()).
constexpr const char* kSkinnedByParts = "skinnedByParts";

// The skin's colours. Every text colour, disabled texts included, reaches a contrast
// ratio of at least 4.5:1 (WCAG) against the background it is drawn on.
const QColor kWindow{0x2b, 0x2d, 0x31};
const QColor kBase{0x1e, 0x1f, 0x22};
const QColor kAlternateBase{0x33, 0x35, 0x3a};
const QColor kText{0xe6, 0xe6, 0xe6};
const QColor kButton{0x3a, 0x3d, 0x43};
const QColor kHighlight{0x2f, 0x6f, 0xb3};
const QColor kLink{0x5a, 0xa9, 0xff};
const QColor kDisabledText{0x9a, 0x9d, 0xa3};

// Starts from a default palette and sets each role for every colour group at once.
QPalette darkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, kWindow);
    p.setColor(QPalette::WindowText, kText);
    p.setColor(QPalette::Base, kBase);
    p.setColor(QPalette::AlternateBase, kAlternateBase);
    p.setColor(QPalette::ToolTipBase, kAlternateBase);
    p.setColor(QPalette::ToolTipText, kText);
    p.setColor(QPalette::PlaceholderText, kDisabledText);
    p.setColor(QPalette::Text, kText);
    p.setColor(QPalette::Button, kButton);
    p.setColor(QPalette::ButtonText, kText);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Link, kLink);
    p.setColor(QPalette::LinkVisited, kLink);
    p.setColor(QPalette::Highlight, kHighlight);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Light, QColor(0x4a, 0x4d, 0x54));
    p.setColor(QPalette::Midlight, QColor(0x40, 0x43, 0x49));
    p.setColor(QPalette::Mid, QColor(0x25, 0x27, 0x2a));
    p.setColor(QPalette::Dark, QColor(0x18, 0x19, 0x1b));
    p.setColor(QPalette::Shadow, Qt::black);
    // This loop runs after all the all-group sets above, so these disabled colours are not
    // overwritten.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, kDisabledText);
    }
    return p;
}

/// Whether `widget` or a widget above it (its window's owner included) has a style sheet.
bool underStyleSheet(const QWidget& widget)
{
    // Climbs the parent chain and stops at the first non-empty sheet; it returns false only after
    // reaching the top with no sheet found.
    for (const QWidget* w = &widget; w != nullptr; w = w->parentWidget()) {
        if (!w->styleSheet().isEmpty()) {
            return true;
        }
    }
    return false;
}

/// Skins each widget as it is first polished: every window that has no style sheet from
/// above gets the skin's sheet (unless it is skinned by parts or is a tooltip), and link
/// labels get their hand cursor and underline, which a style sheet cannot give.
class SkinPolisher final : public QObject
{
public:
    using QObject::QObject;

protected:
    // Installed on the application, it sees the events of every object. Only Polish events of
    // widgets are examined, and false is always returned, so the widget still handles the event.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Polish || !watched->isWidgetType()) {
            return false;
        }
        auto* widget = static_cast<QWidget*>(watched);
        // A tooltip takes the sheets of the widget it is for (Qt sees to it), and is drawn by
        // the skin's style for a widget without one.
        if (widget->isWindow() && widget->windowType() != Qt::Desktop &&
            widget->windowType() != Qt::ToolTip && !widget->property(kSkinnedByParts).toBool() &&
            !underStyleSheet(*widget)) {
            // A window's sheet applies to all its children, so this one call skins the whole
            // window; a window with a styled widget above it is skipped, so that the sheet above
            // stays in effect.
            widget->setStyleSheet(skinStyleSheet());
        }
        // Only labels take these roles: other widgets are not asked for the property.
        if (qobject_cast<QLabel*>(widget) != nullptr) {
            // A label without the property gives an empty string and matches neither role.
            const QString role = widget->property("skinRole").toString();
            if (role == QLatin1String("link") || role == QLatin1String("copyright")) {
                widget->setCursor(Qt::PointingHandCursor);
                // The font is copied, underlined and set back, since the widget's own font cannot
                // be changed in place.
                QFont font = widget->font();
                font.setUnderline(true);
                widget->setFont(font);
            }
        }
        return false;
    }
};

} // namespace

// Unpolishing and polishing again makes the style evaluate the widget anew. A style sheet needs
// this after a dynamic property used in its selectors, such as selected or current, has changed;
// update() then schedules the repaint.
void repolish(QWidget& widget)
{
    widget.style()->unpolish(&widget);
    widget.style()->polish(&widget);
    widget.update();
}

QString skinStyleSheet()
{
    // The whole skin as one sheet. The selectors near its end match dynamic properties, so a
    // widget whose property changes after polishing needs repolish() to change its look.
    return QStringLiteral(R"(
QWidget { color: #e6e6e6; }
QDialog, QMainWindow { background-color: #2b2d31; }

QFrame[frameShape="6"], QFrame[frameShape="1"] { border: 1px solid #4a4d54; }

QPushButton {
    background-color: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #4a4e56, stop:1 #35383e);
    border: 1px solid #5a5e66;
    border-radius: 3px;
    padding: 2px 8px;
    color: #f0f0f0;
}
QPushButton:hover { background-color: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #58606b, stop:1 #40444b); border-color: #6f7a88; }
QPushButton:pressed { background-color: #2a2c30; }
QPushButton:disabled { color: #9a9da3; background-color: #303236; border-color: #44474c; }
QPushButton:focus { border-color: #2f6fb3; }

QLineEdit {
    background-color: #1e1f22;
    border: 1px solid #55585e;
    border-radius: 2px;
    padding: 0px 3px;
    color: #f0f0f0;
    selection-background-color: #2f6fb3;
    selection-color: #ffffff;
    lineedit-password-character: 9679;
}
QLineEdit:focus { border-color: #2f6fb3; }
QLineEdit:read-only { background-color: #25272b; }
QLineEdit:disabled { color: #9a9da3; }

QRadioButton { background: transparent; spacing: 4px; }
QRadioButton::indicator { width: 12px; height: 12px; border-radius: 7px; border: 1px solid #6a6e76; background: #1e1f22; }
QRadioButton::indicator:checked { background: qradialgradient(cx:0.5, cy:0.5, radius:0.5, fx:0.5, fy:0.5, stop:0 #7fb8ff, stop:0.45 #2f6fb3, stop:0.55 #1e1f22); }
QRadioButton::indicator:hover { border-color: #8a9099; }

QLabel { background: transparent; }

QScrollArea { background-color: #232427; border: none; }
QScrollArea > QWidget > QWidget { background-color: #232427; }

QScrollBar:vertical { background: #232427; width: 19px; margin: 0; }
QScrollBar::handle:vertical { background: #4a4d54; min-height: 24px; border-radius: 4px; margin: 2px 3px; }
QScrollBar::handle:vertical:hover { background: #5d6169; }
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }
QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }
QScrollBar:horizontal { background: #232427; height: 19px; margin: 0; }
QScrollBar::handle:horizontal { background: #4a4d54; min-width: 24px; border-radius: 4px; margin: 3px 2px; }
QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0px; }

QStatusBar { background-color: #202124; color: #d0d0d0; }
QStatusBar::item { border: none; }

QMenu { background-color: #2b2d31; border: 1px solid #4a4d54; }
QMenu::item { padding: 3px 20px; }
QMenu::item:selected { background-color: #2f6fb3; color: #ffffff; }
QMenu::item:disabled { color: #9a9da3; }
QMenu::separator { height: 1px; background: #4a4d54; margin: 3px 6px; }

QMessageBox { background-color: #2b2d31; }
QMessageBox QLabel { color: #e6e6e6; }
QToolTip { background-color: #33353a; color: #e6e6e6; border: 1px solid #4a4d54; }

QFrame[skinRole="itemPanel"] {
    background-color: #2f3136;
    border: 1px solid #4a4d54;
    border-radius: 3px;
}
/* A selected result is darker blue; the current one (where the keys move from) has a
   light frame. Every text colour below keeps 4.5 : 1 on both backgrounds. */
QFrame[skinRole="itemPanel"][selected="true"] { background-color: #1c3350; border: 1px solid #4aa3ff; }
QFrame[skinRole="itemPanel"][current="true"] { border: 2px solid #9ec9ff; }
QLabel[skinRole="itemName"] { color: #ffd800; }
QLabel[skinRole="itemName"][taken="true"] { color: #b09a3c; }
QLabel[skinRole="itemTaken"] { color: #5fbf6f; }
QLabel[skinRole="itemSize"] { color: #ff6b6b; }
QLineEdit[skinRole="itemAddress"] { color: #ffffff; background-color: #1a1b1e; }
QLineEdit[unreadable="true"] { border-color: #ff6b6b; }
QLabel[skinRole="link"] { color: #9ec9ff; text-decoration: underline; }
QLabel[skinRole="link"]:hover { color: #4aa3ff; }
QLabel[skinRole="copyright"] { color: #ff6b6b; text-decoration: underline; }
)");
}

// The property must be set before the window is polished to stop the polisher from giving it the
// sheet; a window polished earlier is handled by the check below.
void skinByParts(QWidget& window, std::initializer_list<QWidget*> parts)
{
    window.setProperty(kSkinnedByParts, true);
    // Only a sheet equal to the skin's is cleared, so a window's own different sheet is kept.
    if (window.styleSheet() == skinStyleSheet()) {
        window.setStyleSheet(QString()); // polished before it was told
    }
    for (QWidget* part : parts) {
        // Each part gets the full sheet, which then also covers the part's children.
        part->setStyleSheet(skinStyleSheet());
    }
}

void applySkin(QApplication& app)
{
    // When the Fusion style cannot be created, the platform's style stays, still with the palette
    // and font set below.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) {
        QApplication::setStyle(new SkinStyle(fusion)); // the application owns it
    }
    // Set for the whole application, so every widget without its own palette takes the dark roles.
    QApplication::setPalette(darkPalette());
    QFont font(QString::fromLatin1(kSkinFontFamily));
    // Sized in pixels rather than points; the sans-serif hint picks a fallback when the named
    // family is missing.
    font.setPixelSize(12);
    font.setStyleHint(QFont::SansSerif);
    QApplication::setFont(font);
    const QString polisherName = QStringLiteral("SkinPolisher");
    // Looked up by object name among the application's direct children, so a second applySkin()
    // call installs no second polisher.
    if (app.findChild<QObject*>(polisherName, Qt::FindDirectChildrenOnly) == nullptr) {
        auto* polisher = new SkinPolisher(&app); // owned by the application
        polisher->setObjectName(polisherName);
        app.installEventFilter(polisher);
    }
    // Windows already there get the sheet now; later ones as they are polished.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // Only windows that are already polished get the sheet here; the rest receive it from the
        // polisher at their Polish event. Both places skip windows skinned by parts and windows
        // under a sheet.
        if (window->testAttribute(Qt::WA_WState_Polished) &&
            !window->property(kSkinnedByParts).toBool() && !underStyleSheet(*window)) {
            window->setStyleSheet(skinStyleSheet());
        }
    }
}

} // namespace zorvane::platform
