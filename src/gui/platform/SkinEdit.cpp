// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/platform/SkinEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>

namespace zorvane::platform {

namespace {

// Texts of the skin's edit menu.
const char* const kUndo = "撤销";
const char* const kCut = "剪切";
const char* const kCopy = "复制";
const char* const kPaste = "粘贴";
const char* const kDelete = "删除";
const char* const kSelectAll = "全选l";

} // namespace

// Each action's enabled state is worked out here, once, from the box's state when the menu is
// built; nothing updates it while the menu is open.
SkinEdit::SkinEdit(QWidget* parent) : QLineEdit(parent)
{}

std::unique_ptr<QMenu> SkinEdit::createSkinContextMenu()
{
    // The menu is a child of the box and is also owned by the returned pointer. Releasing the
    // pointer deletes the menu.
    auto menu = std::make_unique<QMenu>(this);
    menu->setObjectName(QStringLiteral("SkinEditMenu"));

    const bool writable = !isReadOnly();
    const bool selection = hasSelectedText();
    // A masked box never gives its text away.
    const bool revealing = echoMode() == QLineEdit::Normal;

    QAction* undoAction = menu->addAction(QString::fromUtf8(kUndo), this, &QLineEdit::undo);
    undoAction->setEnabled(writable && isUndoAvailable());
    menu->addSeparator();

    QAction* cutAction = menu->addAction(QString::fromUtf8(kCut), this, &QLineEdit::cut);
    cutAction->setEnabled(writable && selection && revealing);

    QAction* copyAction = menu->addAction(QString::fromUtf8(kCopy), this, &QLineEdit::copy);
    // Copy leaves the text alone, so unlike cut it also works in a read-only box.
    copyAction->setEnabled(selection && revealing);

    QAction* pasteAction = menu->addAction(QString::fromUtf8(kPaste), this, &QLineEdit::paste);
    const QClipboard* clipboard = QApplication::clipboard();
    // Paste needs text on the clipboard. A clipboard holding only non-text data leaves paste
    // disabled.
    pasteAction->setEnabled(writable && clipboard != nullptr && !clipboard->text().isEmpty());

    QAction* deleteAction = menu->addAction(QString::fromUtf8(kDelete), this, [this] { del(); });
    deleteAction->setEnabled(writable && selection);
    menu->addSeparator();

    QAction* selectAllAction =
        menu->addAction(QString::fromUtf8(kSelectAll), this, &QLineEdit::selectAll);
    // Select-all is off for an empty box and when everything is already selected. For example,
    // with text "ab" and "ab" selected, it is off.
    selectAllAction->setEnabled(!text().isEmpty() && selectedText() != text());
    return menu;
}

void SkinEdit::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu lives through exec()'s modal loop and is deleted when this function returns. The
    // accepted event goes no further up the widget tree.
    const std::unique_ptr<QMenu> menu = createSkinContextMenu();
    menu->exec(event->globalPos());
    event->accept();
}

} // namespace zorvane::platform
