#include "gui/app/ItemAddressEdit.h"

#include <QMouseEvent>

ItemAddressEdit::ItemAddressEdit(QWidget* parent) : SkinEdit(parent)
{}

zorvane::platform::WindowHandle ItemAddressEdit::handle()
{
    if (m_handle == 0) {
        m_handle = zorvane::platform::allocateHandle();
    }
    return m_handle;
}

void ItemAddressEdit::mouseReleaseEvent(QMouseEvent* event)
{
    SkinEdit::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) {
        Q_EMIT clicked();
    }
}
