// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The skinned message box every window uses for its messages: modal, title "提示",
// the information icon and one button "确定".

#include <functional>

#include <QString>

class QWidget;

namespace zorvane::platform {

class SkinMessage
{
public:
    /// Shows `text` in a modal box over `parent` (or the active window) and returns when
    /// the user closes it. Runs on the GUI thread only.
    static void ShowMessage(QWidget* parent, const QString& text);

    /// Called with each box once it is shown, before it closes itself.
    using AutoAnswerHook = std::function<void(QWidget& box, const QString& text)>;

    /// Test hook: while set, each box is still shown modally, then the hook runs (it may
    /// grab a screenshot) and the box closes itself. An empty function resets it.
    static void setAutoAnswerHook(AutoAnswerHook hook);

    /// The title, button text and plain text of every box.
    static inline const char* const kTitle = "提示";
    static inline const char* const kOkText = "确定";
};

} // namespace zorvane::platform
