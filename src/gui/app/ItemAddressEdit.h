#pragma once

// The read-only address box of a result panel. It reports clicks, and carries a window
// handle of its own once asked for one, by which a detail answer finds it again.

#include "core/platform/Messages.h"
#include "gui/platform/SkinEdit.h"

class ItemAddressEdit : public zorvane::platform::SkinEdit
{
    Q_OBJECT

public:
    explicit ItemAddressEdit(QWidget* parent = nullptr);

    /// The box's handle, issued on first use and kept for the box's lifetime.
    zorvane::platform::WindowHandle handle();

Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    zorvane::platform::WindowHandle m_handle = 0;
};
