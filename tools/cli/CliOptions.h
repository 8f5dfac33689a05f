#pragma once

// The command line of zorvane-cli: one command with its arguments, and the options.

#include <optional>

#include <QString>
#include <QStringList>

namespace zorvane::cli {

enum class Command
{
    Search,
    Lucky,
    Power,
    Detail,
    Login
};

struct CliOptions
{
    Command command = Command::Search;
    QStringList arguments; ///< the command's own arguments
    bool json = false;
    bool help = false;
    bool version = false;
};

/// Reads the arguments after the program name. On a usage error returns nothing and
/// sets `error` to a readable reason.
std::optional<CliOptions> ParseCommandLine(const QStringList& arguments, QString* error);

/// The text printed for --help.
QString UsageText();

} // namespace zorvane::cli
