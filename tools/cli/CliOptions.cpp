// SPDX-License-Identifier: GPL-3.0-or-later
#include "CliOptions.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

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

// Looked up by name in ParseCommandLine. lucky takes no argument, detail and login exactly one,
// and search, power and send one or more (-1 lifts the upper bound).
constexpr CommandForm kCommands[] = {
    {"search", Command::Search, 1, -1}, {"lucky", Command::Lucky, 0, 0},
    {"power", Command::Power, 1, -1},   {"detail", Command::Detail, 1, 1},
    {"login", Command::Login, 1, 1},    {"send", Command::Send, 1, -1},
};

/// The options that take a value ("--name VALUE" or "--name=VALUE").
const char* const kValueOptions[] = {"--sort", "--min-size", "--max-size", "--contains", "--limit"};

// For example --sort with "date" gives: bad value for --sort: "date" (name or size).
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
    // Only the names in kValueOptions reach this function, so the final else branch can only be
    // --limit.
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
        // ParseSizeOption gives nothing for text it cannot read. That turns into the error below,
        // and the selection is left unchanged.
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
        // toInt accepts "+5", so a leading plus is refused separately. "0", "-1" and non-numbers
        // ("abc" leaves ok false) are refused too.
        if (!ok || limit < 1 || value.startsWith(QLatin1Char('+'))) {
            *error = badValue(option, value, "a whole number from 1 on");
            return false;
        }
        selection.limit = limit;
    }
    return true;
}

// True when any selection option differs from its default. An empty --contains value leaves
// `contains` empty, so the caller also checks containsGiven.
bool selects(const SelectionOptions& selection)
{
    return selection.unique || selection.sort != SortOrder::Arrival || selection.minSize ||
           selection.maxSize || !selection.contains.isEmpty() || selection.limit;
}

} // namespace

std::optional<CliOptions> ParseCommandLine(const QStringList& arguments, QString* error)
{
    CliOptions options;
    std::vector<std::string> words;
    bool containsGiven = false;
    CLI::App app("zorvane-cli");
    // Calling set_help_flag() with no name drops CLI11's own help flag, so -h/--help is an
    // ordinary flag read into options.help. allow_extras() keeps unknown words in remaining()
    // instead of failing the parse.
    app.set_help_flag(); // the program prints its own help (UsageText)
    app.allow_extras();
    app.add_flag("--json", options.json);
    app.add_flag("--send", options.send);
    app.add_flag("--unique", options.selection.unique);
    app.add_flag("-h,--help", options.help);
    app.add_flag("--version", options.version);
    for (const char* name : kValueOptions) {
        // Each value option runs readValue in a callback. A refused value is thrown as a
        // ValidationError, which the ParseError handler below turns into the message. With
        // TakeLast, a repeated option keeps only its last value.
        app.add_option_function<std::string>(
               name,
               [&options, &containsGiven, name](const std::string& value) {
                   QString reason;
                   const QString option = QString::fromUtf8(name);
                   if (!readValue(option, QString::fromStdString(value), options.selection,
                                  &reason)) {
                       throw CLI::ValidationError(reason.toStdString());
                   }
                   // Noted separately because "--contains" with an empty value changes nothing
                   // that selects() can see, yet must still be refused for commands that list no
                   // results.
                   containsGiven = containsGiven || option == QLatin1String("--contains");
               })
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    }
    app.add_option("words", words);    // the command and its arguments; "--" ends the options
    // CLI11's vector overload of parse() consumes its words from the back, so the arguments are
    // handed over in reverse to keep their order.
    std::vector<std::string> reversed; // CLI11 takes them from the back
    for (qsizetype i = arguments.size() - 1; i >= 0; --i) {
        reversed.push_back(arguments.at(i).toStdString());
    }
    try {
        app.parse(reversed);
    } catch (const CLI::ArgumentMismatch& mismatch) {
        // "--limit: 1 required TEXT missing": the option is the part before the colon.
        const std::string text = mismatch.what();
        *error = QStringLiteral("%1 needs a value")
                     .arg(QString::fromStdString(text.substr(0, text.find(':'))));
        return std::nullopt;
    } catch (const CLI::ParseError& failure) {
        *error = QString::fromUtf8(failure.what());
        return std::nullopt;
    }
    // What the grammar did not take: unknown options, and with extras allowed, "--" and
    // every word after it (keywords that begin with "-").
    bool optionsEnded = false;
    // The first "--" switches off option checking, and every later word becomes a keyword even if
    // it starts with "-". Before it, "--verbose" fails as an unknown option, while a lone "-"
    // (size 1) counts as a word.
    for (const std::string& extra : app.remaining()) {
        if (!optionsEnded && extra == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && extra.size() > 1 && extra.front() == '-') {
            *error = QStringLiteral("unknown option %1").arg(QString::fromStdString(extra));
            return std::nullopt;
        } else {
            words.push_back(extra);
        }
    }
    // Help and version return before any command is required, so "--help" alone succeeds.
    if (options.help || options.version) {
        return options;
    }
    // Checked only when both bounds are given. For example, --min-size 2G with --max-size 700M is
    // refused.
    if (options.selection.minSize && options.selection.maxSize &&
        *options.selection.minSize > *options.selection.maxSize) {
        *error = QStringLiteral("--min-size is larger than --max-size");
        return std::nullopt;
    }
    if (words.empty()) {
        *error = QStringLiteral("no command given");
        return std::nullopt;
    }
    // The first word is the command and the rest are its arguments. For example, "detail a b"
    // gives two arguments, over detail's maximum of one.
    const QString name = QString::fromStdString(words.front());
    QStringList commandArguments;
    for (std::size_t i = 1; i < words.size(); ++i) {
        commandArguments << QString::fromStdString(words[i]);
    }
    for (const CommandForm& form : kCommands) {
        if (name != QLatin1String(form.name)) {
            continue;
        }
        if (commandArguments.size() < form.minArguments ||
            (form.maxArguments >= 0 && commandArguments.size() > form.maxArguments)) {
            *error = QStringLiteral("wrong number of arguments for %1").arg(name);
            return std::nullopt;
        }
        // Only these three commands produce result lists, so only they accept the selection
        // options and --send.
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
        options.arguments = commandArguments;
        return options;
    }
    *error = QStringLiteral("unknown command %1").arg(name);
    return std::nullopt;
}

// Fixed text printed for --help. The process tests check that it mentions every command, --json
// and the exit statuses.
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
