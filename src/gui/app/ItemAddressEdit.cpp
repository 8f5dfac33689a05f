// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/app/ItemAddressEdit.h"

#include <QMouseEvent>

ItemAddressEdit::ItemAddressEdit(QWidget* parent) : SkinEdit(parent)
{}

void ItemAddressEdit::mouseReleaseEvent(QMouseEvent* event)
{
    SkinEdit::mouseReleaseEvent(event);
    // Any left release counts, even one that ends outside the box after a drag, unlike ClickLabel.
    if (event->button() == Qt::LeftButton) {
        Q_EMIT clicked();
    }
}
