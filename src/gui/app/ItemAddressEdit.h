// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The read-only address box of a result panel. It reports clicks.

#include "gui/platform/SkinEdit.h"

class ItemAddressEdit : public zorvane::platform::SkinEdit
{
    Q_OBJECT

public:
    explicit ItemAddressEdit(QWidget* parent = nullptr);

Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};
