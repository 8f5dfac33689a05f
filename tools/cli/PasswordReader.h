// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reads a password from standard input: one line, without echo when the input is a
// terminal (the prompt then goes to standard error).

#include <optional>

#include <QString>

namespace zorvane::cli {

/// The first line of standard input without its line break; nothing at end of input.
std::optional<QString> ReadPassword();

} // namespace zorvane::cli
