// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The skinned message boxes every window uses: modal, title "提示". A message has the
// information icon and one button "确定"; a question has the question icon and the
// buttons "确定" and "取消", "取消" being the default (Enter) and the answer of Esc and of
// closing the box. Texts are shown as plain text, never as markup, and the mouse can select
// and copy them (an address to open by hand, an error to pass on). A screen reader finds
// the title as the box's accessible name and the text as its description (and as its
// text label).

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

    /// Asks `text` in a modal box over `parent` (or the active window) and returns once
    /// the user answered: true for "确定", false for "取消", Esc or closing the box. Runs
    /// on the GUI thread only.
    static bool Ask(QWidget* parent, const QString& text);

    /// Called with each message box once it is shown, before it closes itself.
    using AutoAnswerHook = std::function<void(QWidget& box, const QString& text)>;
    /// Called with each question box once it is shown; returns the answer (true: "确定").
    using AskAnswerHook = std::function<bool(QWidget& box, const QString& text)>;

    /// Test hook: while set, each message box is still shown modally, then the hook runs
    /// (it may grab a screenshot) and the box closes itself. While no AskAnswerHook is set,
    /// question boxes run it too and are answered "取消", so that none blocks. An empty
    /// function resets it.
    static void setAutoAnswerHook(AutoAnswerHook hook);
    /// Test hook: while set, each question box is still shown modally, then the hook runs
    /// and its answer clicks "确定" or "取消". An empty function resets it.
    static void setAskAnswerHook(AskAnswerHook hook);

    /// The title and button texts of the boxes.
    static inline const char* const kTitle = "提示";
    static inline const char* const kOkText = "确定";
    static inline const char* const kCancelText = "取消";
};

} // namespace zorvane::platform
