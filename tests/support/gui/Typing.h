// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Typing into a line edit as a user does: ASCII by key presses, every other character
// (Chinese, full-width forms) by the input method's commit, since no key of a test
// keyboard makes them.

#include <QString>

class QLineEdit;

namespace zorvane::testing {

/// Types `text` at the cursor of `edit`, which gets the focus first.
void typeInto(QLineEdit& edit, const QString& text);

/// Empties `edit` with the keyboard (Ctrl+A, Backspace) and types `text`.
void retype(QLineEdit& edit, const QString& text);

} // namespace zorvane::testing
