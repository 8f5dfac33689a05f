#include "CliOptions.h"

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
    {"login", Command::Login, 1, 1},
};

} // namespace

std::optional<CliOptions> ParseCommandLine(const QStringList& arguments, QString* error)
{
    CliOptions options;
    QStringList words;
    bool optionsEnded = false;
    for (const QString& argument : arguments) {
        if (!optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
        } else if (!optionsEnded && argument == QLatin1String("--json")) {
            options.json = true;
        } else if (!optionsEnded &&
                   (argument == QLatin1String("--help") || argument == QLatin1String("-h"))) {
            options.help = true;
        } else if (!optionsEnded && argument == QLatin1String("--version")) {
            options.version = true;
        } else if (!optionsEnded && argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            *error = QStringLiteral("unknown option %1").arg(argument);
            return std::nullopt;
        } else {
            words << argument;
        }
    }
    if (options.help || options.version) {
        return options;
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
        "Usage: zorvane-cli [--json] COMMAND [ARGUMENTS...]\n"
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
        "\n"
        "Options:\n"
        "  --json              print a JSON array of objects with the members \"name\",\n"
        "                      \"size\", \"ed2k\" and \"url\" (login: {\"success\": true|false})\n"
        "  -h, --help          show this text\n"
        "  --version           print the version\n"
        "  --                  end of options (for keywords that begin with \"-\")\n"
        "\n"
        "Output: one result per line, tab-separated: name, size, ed2k address (empty for\n"
        "powerful-search results), detail page address (powerful-search results).\n"
        "\n"
        "Exit status: 0 results found or login succeeded; 1 nothing found or login\n"
        "failed; 2 failure (the reason goes to standard error).\n"
        "\n"
        "Environment: ZORVANE_SERVICE_URL (the search, login and statistics services) and\n"
        "ZORVANE_SITE_URL (the resource site), each scheme://host[:port].\n");
}

} // namespace zorvane::cli
