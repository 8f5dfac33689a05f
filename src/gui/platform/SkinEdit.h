// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The edit box of every window: a line edit whose context menu speaks Chinese
// (撤销, 剪切, 复制, 粘贴, 删除, 全选l).

#include <memory>

#include <QLineEdit>

class QMenu;

namespace zorvane::platform {

class SkinEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit SkinEdit(QWidget* parent = nullptr);

    /// The context menu for the box's current state: each entry enabled only where it
    /// can act (undo available, a selection, a writable box, text on the clipboard).
    std::unique_ptr<QMenu> createSkinContextMenu();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
};

} // namespace zorvane::platform
