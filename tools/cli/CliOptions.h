// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The command line of zorvane-cli: one command with its arguments, and the options.

#include <optional>

#include <QString>
#include <QStringList>

#include "ResultSelection.h"

namespace zorvane::cli {

enum class Command
{
    Search,
    Lucky,
    Power,
    Detail,
    Login,
    Send
};

struct CliOptions
{
    Command command = Command::Search;
    QStringList arguments; ///< the command's own arguments
    bool json = false;
    bool help = false;
    bool version = false;
    bool send = false;          ///< --send: hand what is printed to the download tool
    SelectionOptions selection; ///< search, lucky and power only
};

/// Reads the arguments after the program name. On a usage error (a bad option value
/// among them) returns nothing and sets `error` to a readable reason that names the
/// option.
std::optional<CliOptions> ParseCommandLine(const QStringList& arguments, QString* error);

/// The text printed for --help.
QString UsageText();

} // namespace zorvane::cli
