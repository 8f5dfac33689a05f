// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The few options the desktop client answers on the command line before it opens any
// window: --version and --help. Everything else is left to Qt (-platform, -display ...).

#include <optional>
#include <string>
#include <vector>

/// The text to print to standard output for `arguments` (without the program name):
/// "zorvane VERSION" for --version, the usage for --help or -h (the first of them wins);
/// nothing when the program should start normally.
std::optional<std::string> ClientCommandLineAnswer(const std::vector<std::string>& arguments);
