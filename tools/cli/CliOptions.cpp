// SPDX-License-Identifier: GPL-3.0-or-later
#include "CliOptions.h"

#include <algorithm>
#include <iterator>

#include "core/session/SizeBytes.h"

namespace zorvane::cli {

namespace {

struct CommandForm
{
    const char* name;
    Command command;
    int minArguments;
    int maxArguments; ///< -1: any number
};

constexpr CommandForm kCommands[] = {
    {"search", Command::Search, 1, -1}, {"lucky", Command::Lucky, 0, 0},
    {"power", Command::Power, 1, -1},   {"detail", Command::Detail, 1, 1},
    {"login", Command::Login, 1, 1},    {"send", Command::Send, 1, -1},
};

/// The options that take a value ("--name VALUE" or "--name=VALUE").
const char* const kValueOptions[] = {"--sort", "--min-size", "--max-size", "--contains", "--limit"};

QString badValue(const QString& option, const QString& value, const char* expected)
{
    return QStringLiteral("bad value for %1: \"%2\" (%3)")
        .arg(option, value, QString::fromUtf8(expected));
}

/// Reads the value of one option into `selection`; false with `error` set when the value
/// is not one the option takes.
bool readValue(const QString& option, const QString& value, SelectionOptions& selection,
               QString* error)
{
    if (option == QLatin1String("--sort")) {
        if (value == QLatin1String("name")) {
            selection.sort = SortOrder::Name;
        } else if (value == QLatin1String("size")) {
            selection.sort = SortOrder::Size;
        } else {
            *error = badValue(option, value, "name or size");
            return false;
        }
    } else if (option == QLatin1String("--min-size") || option == QLatin1String("--max-size")) {
        const std::optional<qint64> bytes = ParseSizeOption(value);
        if (!bytes) {
            *error = badValue(option, value,
                              "bytes, or a number with K, M, G or T in powers of 1024, "
                              "e.g. 700M or 4.5G");
            return false;
        }
        (option == QLatin1String("--min-size") ? selection.minSize : selection.maxSize) = bytes;
    } else if (option == QLatin1String("--contains")) {
        selection.contains = value;
    } else { // --limit
        bool ok = false;
        const int limit = value.toInt(&ok);
        if (!ok || limit < 1 || value.startsWith(QLatin1Char('+'))) {
            *error = badValue(option, value, "a whole number from 1 on");
            return false;
        }
        selection.limit = limit;
    }
    return true;
}

bool selects(const SelectionOptions& selection)
{
    return selection.unique || selection.sort != SortOrder::Arrival || selection.minSize ||
           selection.maxSize || !selection.contains.isEmpty() || selection.limit;
}

} // namespace

std::optional<CliOptions> ParseCommandLine(const QStringList& arguments, QString* error)
{
    CliOptions options;
    QStringList words;
    bool optionsEnded = false;
    bool containsGiven = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (optionsEnded || !argument.startsWith(QLatin1Char('-')) || argument.size() == 1) {
            words << argument;
            continue;
        }
        if (argument == QLatin1String("--")) {
            optionsEnded = true;
        } else if (argument == QLatin1String("--json")) {
            options.json = true;
        } else if (argument == QLatin1String("--send")) {
            options.send = true;
        } else if (argument == QLatin1String("--unique")) {
            options.selection.unique = true;
        } else if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            options.help = true;
        } else if (argument == QLatin1String("--version")) {
            options.version = true;
        } else {
            const qsizetype equals = argument.indexOf(QLatin1Char('='));
            const QString option = equals < 0 ? argument : argument.left(equals);
            if (std::find(std::begin(kValueOptions), std::end(kValueOptions), option) ==
                std::end(kValueOptions)) {
                *error = QStringLiteral("unknown option %1").arg(argument);
                return std::nullopt;
            }
            QString value;
            if (equals >= 0) {
                value = argument.mid(equals + 1);
            } else if (i + 1 < arguments.size()) {
                value = arguments.at(++i);
            } else {
                *error = QStringLiteral("%1 needs a value").arg(option);
                return std::nullopt;
            }
            if (!readValue(option, value, options.selection, error)) {
                return std::nullopt;
            }
            containsGiven = containsGiven || option == QLatin1String("--contains");
        }
    }
    if (options.help || options.version) {
        return options;
    }
    if (options.selection.minSize && options.selection.maxSize &&
        *options.selection.minSize > *options.selection.maxSize) {
        *error = QStringLiteral("--min-size is larger than --max-size");
        return std::nullopt;
    }
    if (words.isEmpty()) {
        *error = QStringLiteral("no command given");
        return std::nullopt;
    }
    const QString name = words.takeFirst();
    for (const CommandForm& form : kCommands) {
        if (name != QLatin1String(form.name)) {
            continue;
        }
        if (words.size() < form.minArguments ||
            (form.maxArguments >= 0 && words.size() > form.maxArguments)) {
            *error = QStringLiteral("wrong number of arguments for %1").arg(name);
            return std::nullopt;
        }
        const bool listsResults = form.command == Command::Search ||
                                  form.command == Command::Lucky || form.command == Command::Power;
        if (!listsResults && (selects(options.selection) || containsGiven)) {
            *error = QStringLiteral("--unique, --sort, --min-size, --max-size, --contains and "
                                    "--limit apply to search, lucky and power only");
            return std::nullopt;
        }
        if (!listsResults && options.send) {
            *error = QStringLiteral("--send applies to search, lucky and power only");
            return std::nullopt;
        }
        options.command = form.command;
        options.arguments = words;
        return options;
    }
    *error = QStringLiteral("unknown command %1").arg(name);
    return std::nullopt;
}

QString UsageText()
{
    return QStringLiteral(
        "Usage: zorvane-cli [OPTIONS] COMMAND [ARGUMENTS...]\n"
        "\n"
        "Finds ed2k addresses from the command line, over the same workers as the desktop\n"
        "client.\n"
        "\n"
        "Commands:\n"
        "  search KEYWORDS...  normal search on the search service (blanks are removed)\n"
        "  lucky               try your luck: the search service's own picks\n"
        "  power KEYWORDS...   powerful search over the resource site's result pages;\n"
        "                      results are printed as they arrive\n"
        "  detail URL          read a result's detail page and print its ed2k address\n"
        "  login NAME          check a forum account; the password is read from standard\n"
        "                      input (without echo on a terminal), never from the command\n"
        "                      line\n"
        "  send LINK...        hand ed2k links to the download tool chosen in the desktop\n"
        "                      client's 下载工具设置 (the same settings); prints the links\n"
        "                      the tool took\n"
        "\n"
        "Options:\n"
        "  --json              print a JSON array of objects with the members \"name\",\n"
        "                      \"size\", \"bytes\" (the size in bytes, null when not known),\n"
        "                      \"ed2k\" and \"url\" (login: {\"success\": true|false})\n"
        "\n"
        "  For search, lucky and power (VALUE also as --option=VALUE):\n"
        "  --unique            merge duplicates, the first kept: the same ed2k hash and\n"
        "                      size, or (power) the same detail page\n"
        "  --sort name|size    sort by name (pinyin order, letter case ignored) or by size, "
        "largest\n"
        "                      first; power then prints once all pages are read\n"
        "  --min-size SIZE     only results of at least SIZE bytes; SIZE may end in K, M,\n"
        "                      G or T (powers of 1024), e.g. 700M or 4.5G\n"
        "  --max-size SIZE     only results of at most SIZE bytes\n"
        "  --contains TEXT     only results whose name contains TEXT (letter case and\n"
        "                      full/half width ignored)\n"
        "  --limit N           print at most N results\n"
        "  --send              then hand the ed2k addresses printed to the download tool\n"
        "  -h, --help          show this text\n"
        "  --version           print the version\n"
        "  --                  end of options (for keywords that begin with \"-\")\n"
        "\n"
        "Output: one result per line, tab-separated: name, size, ed2k address (empty for\n"
        "powerful-search results), detail page address (powerful-search results).\n"
        "\n"
        "Exit status (the reason of 2, 3 and 4 goes to standard error):\n"
        "  0  results printed, or the login succeeded\n"
        "  1  nothing found, or nothing left after the options\n"
        "  2  bad usage: an unknown command or option, a bad option value\n"
        "  3  a service could not be reached or failed (refused connection, time-out,\n"
        "     an HTTP error status such as 503, a reply that cannot be read), or the\n"
        "     download tool could not be reached or failed\n"
        "  4  the service refused: a wrong name or password, the daily number of\n"
        "     results used up, the resource site's refusal page; or the download tool\n"
        "     refused its password or a link\n"
        "\n"
        "Environment: ZORVANE_SERVICE_URL (the search, login and statistics services) and\n"
        "ZORVANE_SITE_URL (the resource site), each scheme://host[:port]; ZORVANE_CA_FILE\n"
        "(a PEM file of certificate authorities trusted instead of the system's).\n");
}

} // namespace zorvane::cli
