// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/common/ClientCommandLine.h"

#include "protocol/Version.h"

namespace {

// Returned word for word for --help or -h; its option list must match what ClientCommandLineAnswer
// recognises.
constexpr char kUsage[] =
    R"(Usage: zorvane [--version | --help]

The Zorvane desktop client: log in with a forum account, then find ed2k download links
by keyword (正常搜索, 碰碰运气, 强力搜索). Without options it opens the login window.
Qt's own options (-platform, -display, -style ...) are accepted.

Options:
  --version   print the version and exit
  -h, --help  print this text and exit

Environment:
  ZORVANE_SERVICE_URL  the login, search and statistics services
                       (default http://127.0.0.1:18720)
  ZORVANE_SITE_URL     the resource site of the powerful search
                       (default http://127.0.0.1:18721)
  ZORVANE_CA_FILE      certificate authorities (PEM) trusted for https addresses
                       instead of the system's

Failures of the network workers are logged under Log/ beside the program, or under
$XDG_STATE_HOME/zorvane/Log (default ~/.local/state/zorvane/Log) when the program is
installed in the system's folders or its folder is not writable. The files already
copied or handed over are remembered in $XDG_DATA_HOME/zorvane/taken.sqlite3 (default
~/.local/share/zorvane), the keywords searched for in $XDG_CONFIG_HOME/zorvane/keywords.json
(default ~/.config/zorvane).
)";

} // namespace

std::optional<std::string> ClientCommandLineAnswer(const std::vector<std::string>& arguments)
{
    // Arguments are scanned in order and the first recognised option decides, so "--help
    // --version" gives the usage. Anything unrecognised, such as Qt's -platform, is passed over.
    for (const std::string& argument : arguments) {
        // Nothing after "--" counts as an option, so "-- --version" starts the program normally.
        if (argument == "--") {
            break;
        }
        if (argument == "--version") {
            // For example, "zorvane " + kVersion + "\n", printed as it stands by main.
            return std::string("zorvane ") + zorvane::kVersion + "\n";
        }
        if (argument == "--help" || argument == "-h") {
            return kUsage;
        }
    }
    // No recognised option, including an empty list: main goes on to open the windows.
    return std::nullopt;
}
