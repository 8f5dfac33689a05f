// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding of what reaches zorvane-server: form bodies, the client's parameter encoding as
// the forms carry it (the decoding itself: tests/protocol), UTF-8 checks, the command line
// and the rules for new accounts.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <map>
#include <mutex>
#include <ostream>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <QString>

#include <gtest/gtest.h>

#include "core/platform/FormPost.h"
#include "protocol/ClientParamDecoding.h"
#include "protocol/CodePage.h"
#include "protocol/ParamEncoding.h"
#include "server/domain/AccountRules.h"
#include "server/domain/ClientAddress.h"
#include "server/domain/Utf8.h"
#include "server/http/ConnectionSlots.h"
#include "server/http/FormFields.h"
#include "server/http/LingeringCloser.h"
#include "server/http/RequestLog.h"
#include "server/http/SearchKeywords.h"
#include "server/http/ServerConfig.h"
#include "server/http/WorkPool.h"
#include "server/storage/Connection.h"
#include "support/TempFolder.h"

using namespace zorvane::server;
using zorvane::protocol::decodeClientParam;

namespace {

// Runs the server's input handling through GoogleTest: form bodies in both plus-sign modes, round
// trips through the client's own parameter encoder, UTF-8 checks, command-line and
// configuration-file parsing, account rules, address ranges and log escaping. The later tests
// drive the connection table, the work pool and the lingering closer through small helpers.
// SlotsFixture records closings instead of doing them. Gate holds pool jobs on a condition
// variable until it opens, so counts and start order can be read, and endArrives polls a socket
// for its end. No state is shared between tests, and encodeAsClient turns a QString into the
// client's parameter text as a std::string.
std::string encodeAsClient(const QString& value)
{
    return EncodeParam(value).toStdString();
}

TEST(FormFieldsTest, SplitsPairsAndDecodesEscapes)
{
    // The body holds a repeated name, an escaped value with a plus, an empty value after "=", and
    // a name with no "=" at all, which also yields an empty value.
    const auto fields = parseForm("a=1&b=%E4%B8%AD+x&c=&d&a=2", PlusSign::Blank);
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->at("a"), "1"); // the first of a repeated name counts
    EXPECT_EQ(fields->at("b"), "中 x");
    EXPECT_EQ(fields->at("c"), "");
    EXPECT_EQ(fields->at("d"), "");
}

// In Literal mode a "+" stays itself, so base64-like text such as "ab+/cd==" survives intact,
// while an escaped "%2B" still decodes to "+".
TEST(FormFieldsTest, PlusStaysAPlusInRawBodies)
{
    const auto fields = parseForm("UserName=ab+/cd==&Password=%2B", PlusSign::Literal);
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->at("UserName"), "ab+/cd==");
    EXPECT_EQ(fields->at("Password"), "+");
}

TEST(FormFieldsTest, BrokenEscapesAreRefused)
{
    // Each body has a percent sign not followed by two hex digits, in a value or in a name; any
    // one of them fails the whole parse, not just that field.
    for (const char* body : {"a=%", "a=%4", "a=%G1", "a=1&b=%zz", "%=1"}) {
        EXPECT_FALSE(parseForm(body, PlusSign::Blank)) << body;
    }
    // An empty body is not an error and still yields a form.
    EXPECT_TRUE(parseForm("", PlusSign::Blank));
}

// One row of the round-trip table: the label names the generated test, the value is the text to
// encode.
struct ValueCase
{
    const char* label;
    QString value;

    /// Test output names the case by its label.
    friend void PrintTo(const ValueCase& c, std::ostream* out) { *out << c.label; }
};

// Parameterized fixture with no state of its own; each instance gets one ValueCase.
class ClientParamRoundTrip : public testing::TestWithParam<ValueCase>
{};

// Values encoded by the client's own encoder, then sent as the search request sends them
// (form-encoded) and as the login request sends them (raw), decode to the same text.
TEST_P(ClientParamRoundTrip, DecodesWhatTheClientEncodes)
{
    const QString value = GetParam().value;
    // The client's own encoding of the value; decoding it directly gives the reference that the
    // other two routes must match.
    const std::string raw = encodeAsClient(value);
    const auto direct = decodeClientParam(raw);
    ASSERT_TRUE(direct) << raw;
    EXPECT_EQ(QString::fromStdString(*direct), value);

    // The second route wraps the encoded value in a form field and parses it in Blank mode, so any
    // "+" in the encoding must arrive escaped, or it would turn into a blank and the decode would
    // differ.
    const QByteArray form =
        zorvane::platform::FormPost::encodeForm({QStringLiteral("Value1=") + EncodeParam(value)});
    const auto fields = parseForm(form.toStdString(), PlusSign::Blank);
    ASSERT_TRUE(fields);
    const auto viaForm = decodeClientParam(fields->at("Value1"));
    ASSERT_TRUE(viaForm);
    EXPECT_EQ(*viaForm, *direct);

    // The third route puts the encoding unescaped into a Literal-mode body; comparing the
    // optionals also requires this decode to succeed, since direct was asserted engaged.
    const auto rawFields = parseForm("UserName=" + raw, PlusSign::Literal);
    ASSERT_TRUE(rawFields);
    EXPECT_EQ(decodeClientParam(rawFields->at("UserName")), direct);
}

// The rows run from empty text through non-ASCII and a blank to a value whose encoding holds "+"
// and "/", and lengths 57, 58, 66 and 80 around where the encoding starts to hold a CR LF; the
// lambda names each instance by its label.
INSTANTIATE_TEST_SUITE_P(
    Table, ClientParamRoundTrip,
    testing::Values(ValueCase{"empty", QString()}, ValueCase{"one", QStringLiteral("1")},
                    ValueCase{"ascii", QStringLiteral("abcdefghijklmnopq")},
                    ValueCase{"chinese", QStringLiteral("星河的归途")},
                    ValueCase{"with_blank", QStringLiteral("silent river")},
                    ValueCase{"base64_plus_and_slash", QStringLiteral("?>>???")},
                    // 57 bytes and more: the encoding holds a CR LF.
                    ValueCase{"line_break_at_end", QString(57, QLatin1Char('a'))},
                    ValueCase{"line_break_in_tail", QString(58, QLatin1Char('a'))},
                    ValueCase{"line_break_in_middle", QString(66, QLatin1Char('a'))},
                    ValueCase{"long_chinese", QString(80, QChar(0x4E2D))}),
    [](const auto& info) { return std::string(info.param.label); });

// Keeps the base64_plus_and_slash row meaningful: if this sample stopped encoding to both "+" and
// "/", the round trip would no longer cover those characters.
TEST(ServiceValueTest, SampleWithPlusAndSlashHasBoth)
{
    const std::string raw = encodeAsClient(QStringLiteral("?>>???"));
    EXPECT_NE(raw.find('+'), std::string::npos);
    EXPECT_NE(raw.find('/'), std::string::npos);
}

// Each row pairs a byte string with whether utf8::isValid must accept it; empty text is valid, and
// the rejected rows cover several malformed sequences, some named in their comments.
TEST(Utf8Test, ValidityTable)
{
    struct Case
    {
        // Built as std::string so the byte escapes are kept exactly.
        std::string text;
        bool valid;
    };
    for (const auto& [text, valid] :
         std::initializer_list<Case>{{"", true},
                                     {"abc", true},
                                     {"星河", true},
                                     {"\xF0\x9F\x98\x80", true},
                                     {"\xFF", false},
                                     {"\xC0\xAF", false},         // overlong "/"
                                     {"\xE4\xB8", false},         // cut short
                                     {"\xED\xA0\x80", false},     // surrogate
                                     {"\xF4\x90\x80\x80", false}, // above U+10FFFF
                                     {"a\x80", false}}) {
        // PrintToString shows the bytes on failure, since they may not print as text.
        EXPECT_EQ(utf8::isValid(text), valid) << testing::PrintToString(text);
    }
}

// words splits on ASCII blanks, tabs and the full-width blank and drops empty pieces from doubled
// or trailing blanks; trim strips both kinds only at the edges; length counts characters, so "a星河"
// is 3 though it takes 1 + 3 + 3 = 7 bytes.
TEST(Utf8Test, WordsAndTrimKnowTheFullWidthBlank)
{
    // The literal is split in two so the hex escape ends before the characters that follow it.
    EXPECT_EQ(utf8::words(" a\tb\xE3\x80\x80"
                          "星河  "),
              (std::vector<std::string>{"a", "b", "星河"}));
    EXPECT_EQ(utf8::trim("\xE3\x80\x80 x y \xE3\x80\x80"), "x y");
    EXPECT_EQ(utf8::length("a星河"), 3u);
}

// With no arguments the command is Serve and every default below applies; the database path is
// only required to be non-empty.
TEST(ServerConfigTest, DefaultsAndOptions)
{
    const auto defaults = parseCommandLine({});
    EXPECT_TRUE(defaults.error.empty());
    EXPECT_EQ(defaults.command, Command::Serve);
    EXPECT_EQ(defaults.config.bind, "127.0.0.1");
    EXPECT_EQ(defaults.config.servicePort, 18720);
    EXPECT_EQ(defaults.config.sitePort, 18721);
    EXPECT_EQ(defaults.config.detailLimit, 500);
    EXPECT_FALSE(defaults.config.databasePath.empty());

    // Options come as "--name value" or "--name=value" before the command and its argument; the
    // trailing "/" of --site-root is dropped, and port 0 is accepted.
    const auto set = parseCommandLine({"--service-port", "0", "--site-port=9000", "--db", "x.db",
                                       "--site-root", "http://example.org:8080/", "--detail-limit",
                                       "3", "import", "links.txt"});
    ASSERT_TRUE(set.error.empty()) << set.error;
    EXPECT_EQ(set.command, Command::Import);
    EXPECT_EQ(set.argument, "links.txt");
    EXPECT_EQ(set.config.servicePort, 0);
    EXPECT_EQ(set.config.sitePort, 9000);
    EXPECT_EQ(set.config.databasePath, "x.db");
    EXPECT_EQ(set.config.siteRoot, "http://example.org:8080");
    EXPECT_EQ(set.config.detailLimit, 3);

    // searchDatabase stays empty unless given; --search-db alone is refused in the next test, so
    // here it comes with a postgresql --db.
    EXPECT_TRUE(set.config.searchDatabase.empty());
    const auto replica = parseCommandLine(
        {"--db", "postgresql://z@primary/z", "--search-db", "postgresql://z@replica/z"});
    ASSERT_TRUE(replica.error.empty()) << replica.error;
    EXPECT_EQ(replica.config.searchDatabase, "postgresql://z@replica/z");

    // --trusted-proxy may repeat, each adding one range in order; a bare address becomes a range
    // of just that address, so "fd00::2" falls outside it.
    EXPECT_TRUE(defaults.config.trustedProxies.empty());
    const auto proxies =
        parseCommandLine({"--trusted-proxy", "10.0.0.0/8", "--trusted-proxy=fd00::1"});
    ASSERT_TRUE(proxies.error.empty()) << proxies.error;
    ASSERT_EQ(proxies.config.trustedProxies.size(), 2u);
    EXPECT_TRUE(proxies.config.trustedProxies[0].contains("10.1.2.3"));
    EXPECT_TRUE(proxies.config.trustedProxies[1].contains("fd00::1"));
    EXPECT_FALSE(proxies.config.trustedProxies[1].contains("fd00::2"));

    // Options may follow the command as well as precede it, and --help before or after a command
    // name gives Help with that name as the argument.
    const struct
    {
        std::vector<std::string> arguments;
        Command command;
        std::string argument;
    } commands[] = {
        {{"adduser", "bob"}, Command::AddUser, "bob"},
        {{"deluser", "bob"}, Command::DelUser, "bob"},
        {{"--db", "x.db", "passwd", "bob"}, Command::Passwd, "bob"},
        {{"users"}, Command::Users, ""},
        {{"stats", "--db", "x.db"}, Command::Stats, ""},
        {{"deluser", "--help"}, Command::Help, "deluser"},
        {{"--help", "stats"}, Command::Help, "stats"},
    };
    // Each row must parse without error to its command and argument; failures print the argument
    // list.
    for (const auto& c : commands) {
        const CommandLine parsed = parseCommandLine(c.arguments);
        EXPECT_TRUE(parsed.error.empty()) << parsed.error;
        EXPECT_EQ(parsed.command, c.command) << testing::PrintToString(c.arguments);
        EXPECT_EQ(parsed.argument, c.argument) << testing::PrintToString(c.arguments);
    }
    // --help wins after other options, and --version wins over a command.
    EXPECT_EQ(parseCommandLine({"--db", "x", "--help"}).command, Command::Help);
    EXPECT_EQ(parseCommandLine({"--version", "import"}).command, Command::Version);
}

// Every line must give a non-empty error: numbers out of range or malformed, a site root not
// starting with http or holding markup characters, unknown options, an option lacking its value,
// bad proxy ranges, commands with too few or too many arguments, and an explicit "serve".
TEST(ServerConfigTest, WrongCommandLinesAreExplained)
{
    const std::vector<std::vector<std::string>> wrong = {{"--service-port", "65536"},
                                                         {"--site-port", "-1"},
                                                         {"--site-port", "80x"},
                                                         {"--detail-limit", "-3"},
                                                         {"--site-root", "ftp://x"},
                                                         {"--site-root", "http://x/'><script>"},
                                                         {"--bogus", "1"},
                                                         {"--db"},
                                                         {"--search-db", "replica.db"},
                                                         {"--trusted-proxy", "10.0.0.0/33"},
                                                         {"--trusted-proxy", "lb.example.org"},
                                                         {"--search-db", "postgresql://z@r/z"},
                                                         {"import"},
                                                         {"adduser", "a", "b"},
                                                         {"deluser"},
                                                         {"passwd"},
                                                         {"users", "a"},
                                                         {"stats", "a"},
                                                         {"serve"}};
    for (const auto& arguments : wrong) {
        EXPECT_FALSE(parseCommandLine(arguments).error.empty())
            << testing::PrintToString(arguments);
    }
    // The message names the option without its "=value" part, so both spellings report the same
    // text.
    EXPECT_EQ(parseCommandLine({"--bogus"}).error, "unknown option --bogus");
    EXPECT_EQ(parseCommandLine({"--bogus=1"}).error, "unknown option --bogus");
    EXPECT_EQ(parseCommandLine({"--db"}).error, "--db needs a value");
    // Even with a bogus option after it, --help still yields the Help command.
    EXPECT_EQ(parseCommandLine({"--help", "--bogus"}).command, Command::Help);
}

TEST(ServerConfigTest, AConfigurationFileSetsOptionsTheCommandLineOverrides)
{
    // TempFolder gives a scratch directory, and file(name) a path inside it.
    const TempFolder folder;
    const std::string file = folder.file("server.conf");
    // The file uses comments, blank lines, indentation, spaces around "=" or none, and a
    // double-quoted value holding a blank; keys are option names without their dashes.
    std::ofstream(file) << "# a comment, and a blank line\n"
                           "\n"
                           "bind = 0.0.0.0\n"
                           "  search-limit=50000\n"
                           "site-port = 8080\n"
                           "db = \"/srv/zorvane/a db.sqlite3\"\n"
                           "\t# an indented comment\n"
                           "max-connections = 200\n"
                           "search-queue-per-address = 3\n";
    // Keys land in the same fields as options: "max-connections" sets limits.maxConnections.
    const CommandLine fromFile = parseCommandLine({"--config", file});
    ASSERT_TRUE(fromFile.error.empty()) << fromFile.error;
    EXPECT_EQ(fromFile.config.searchQueuePerAddress, 3U);
    EXPECT_EQ(fromFile.config.bind, "0.0.0.0");
    EXPECT_EQ(fromFile.config.searchLimit, 50000);
    EXPECT_EQ(fromFile.config.sitePort, 8080);
    EXPECT_EQ(fromFile.config.databasePath, "/srv/zorvane/a db.sqlite3");
    EXPECT_EQ(fromFile.config.limits.maxConnections, 200U);

    // The command line wins, before or after --config; the file still sets the rest.
    for (const auto& arguments :
         std::vector<std::vector<std::string>>{{"--site-port", "9090", "--config", file, "users"},
                                               {"users", "--config=" + file, "--site-port=9090"}}) {
        // Both orders give the command-line port 9090 while bind still comes from the file, so
        // where --config stands makes no difference.
        const CommandLine both = parseCommandLine(arguments);
        ASSERT_TRUE(both.error.empty()) << both.error;
        EXPECT_EQ(both.config.sitePort, 9090);
        EXPECT_EQ(both.config.bind, "0.0.0.0");
        EXPECT_EQ(both.command, Command::Users);
    }
}

// A bad file must give an error starting with its path, a colon, the line number counted from 1,
// and a message.
TEST(ServerConfigTest, AWrongConfigurationFileStopsTheStartWithItsLine)
{
    const TempFolder folder;
    struct Case
    {
        const char* what;
        std::string text;
        std::string error; ///< after "FILE:"
    };
    const Case cases[] = {
        {"unknown_key", "bind = ::1\nbogus = 1\n", "2: unknown key bogus"},
        {"bad_number", "# limits\nsearch-limit = lots\n",
         "2: --search-limit needs a whole number of 0 or more"},
        {"bad_port", "\n\nservice-port = 70000\n", "3: --service-port needs a port number"},
        {"no_equals", "bind 0.0.0.0\n", "1: expected KEY = VALUE"},
        {"section", "[server]\nbind = ::1\n", "1: expected KEY = VALUE"},
        {"two_values", "bind = ::1, 127.0.0.1\n", "1: expected KEY = VALUE with one value"},
        {"option_not_a_key", "config = other.conf\n", "1: unknown key config"},
        {"dashes_in_key", "--bind = ::1\n", "1: unknown key --bind"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own file, named after the case, so a failure points to it.
        const std::string file = folder.file(std::string(c.what) + ".conf");
        std::ofstream(file) << c.text;
        const CommandLine line = parseCommandLine({"--config", file});
        // rfind(prefix, 0) == 0 means the error starts with that prefix; more text may follow it.
        EXPECT_EQ(line.error.rfind(file + ":" + c.error, 0), 0U) << line.error;
    }
    // A missing file is an error too; its wording is not pinned.
    EXPECT_NE(parseCommandLine({"--config", folder.file("missing.conf")}).error, "");
}

// LimitOption pairs an option name with a pointer to the int64 member it sets and its expected
// default, so one loop checks all five.
TEST(ServerConfigTest, EveryLimitIsAnOptionWithItsDefaultInTheHelp)
{
    struct LimitOption
    {
        const char* name;
        // Pointer to member, read as config.*field.
        std::int64_t ServerConfig::*field;
        std::int64_t byDefault;
    };
    const LimitOption limits[] = {
        {"--detail-limit", &ServerConfig::detailLimit, 500},
        {"--search-limit", &ServerConfig::searchLimit, 20000},
        {"--register-limit", &ServerConfig::registerLimit, 5},
        {"--report-limit", &ServerConfig::reportLimit, 60},
        {"--report-pairs", &ServerConfig::reportPairs, 1000},
    };
    const ServerConfig defaults = parseCommandLine({}).config;
    for (const LimitOption& limit : limits) {
        EXPECT_EQ(defaults.*limit.field, limit.byDefault) << limit.name;
        const auto set = parseCommandLine({limit.name, "7"});
        ASSERT_TRUE(set.error.empty()) << set.error;
        EXPECT_EQ(set.config.*limit.field, 7) << limit.name;
        // Zero is accepted in the "=" spelling, while a negative value, non-digits, exponent
        // notation and an empty value are refused.
        EXPECT_EQ(parseCommandLine({std::string(limit.name) + "=0"}).config.*limit.field, 0);
        for (const char* wrong : {"-1", "x", "1e3", ""}) {
            EXPECT_FALSE(parseCommandLine({limit.name, wrong}).error.empty())
                << limit.name << " " << wrong;
        }
        const std::string help = usageText();
        // Looks for two spaces, the option and " N" in the help, then for its default only from
        // there on, so a default elsewhere in the text does not count.
        const std::size_t at = help.find(std::string("  ") + limit.name + " N");
        ASSERT_NE(at, std::string::npos) << limit.name;
        EXPECT_NE(help.find("(default " + std::to_string(limit.byDefault), at), std::string::npos)
            << limit.name;
    }
    // --login-failures is checked apart from the table: its default is 10 and it sets
    // loginFailures.
    EXPECT_EQ(defaults.loginFailures, 10);
    EXPECT_EQ(parseCommandLine({"--login-failures", "4"}).config.loginFailures, 4);
    EXPECT_NE(usageText().find("--login-failures N"), std::string::npos);
}

TEST(ServerConfigTest, ListenerLimitsHaveDefaultsAndOptions)
{
    // HttpLimits holds the listener's bounds; the pool and queue sizes below sit directly on
    // ServerConfig.
    const HttpLimits defaults = parseCommandLine({}).config.limits;
    EXPECT_EQ(defaults.maxBodyBytes, 65536u);
    EXPECT_EQ(defaults.maxHeadBytes, 32768u);
    EXPECT_EQ(defaults.maxConnections, 1000u);
    EXPECT_EQ(defaults.maxConnectionsPerAddress, 32u);
    EXPECT_EQ(defaults.idleTimeoutSeconds, 15u);
    EXPECT_EQ(defaults.requestTimeoutSeconds, 30u);
    EXPECT_EQ(defaults.threads, 4u);
    EXPECT_EQ(parseCommandLine({}).config.passwordThreads, 2u);
    EXPECT_EQ(parseCommandLine({}).config.passwordQueue, 32u);
    EXPECT_EQ(parseCommandLine({}).config.searchThreads, 4u);
    EXPECT_EQ(parseCommandLine({}).config.searchThreadsPerAddress, 1u);
    EXPECT_EQ(parseCommandLine({}).config.searchQueue, 256u);
    EXPECT_EQ(parseCommandLine({}).config.searchQueuePerAddress, 16u);

    // Sets every listener and pool option at once; zero is accepted for --login-queue,
    // --search-queue and --row-cache, and --tls-cert and --tls-key come together.
    const auto set = parseCommandLine({"--max-body",
                                       "1024",
                                       "--max-head=8192",
                                       "--max-connections",
                                       "50",
                                       "--max-per-address",
                                       "5",
                                       "--idle-timeout",
                                       "3",
                                       "--threads",
                                       "2",
                                       "--tls-cert",
                                       "c.pem",
                                       "--tls-key",
                                       "k.pem",
                                       "--request-timeout",
                                       "9",
                                       "--login-threads",
                                       "3",
                                       "--login-queue",
                                       "0",
                                       "--search-threads",
                                       "6",
                                       "--search-threads-per-address",
                                       "3",
                                       "--search-queue",
                                       "0",
                                       "--search-queue-per-address",
                                       "2",
                                       "--row-cache",
                                       "0",
                                       "--posting-cache",
                                       "5"});
    ASSERT_TRUE(set.error.empty()) << set.error;
    EXPECT_EQ(set.config.limits.maxBodyBytes, 1024u);
    EXPECT_EQ(set.config.limits.maxHeadBytes, 8192u);
    EXPECT_EQ(set.config.limits.maxConnections, 50u);
    EXPECT_EQ(set.config.limits.maxConnectionsPerAddress, 5u);
    EXPECT_EQ(set.config.limits.idleTimeoutSeconds, 3u);
    EXPECT_EQ(set.config.limits.threads, 2u);
    EXPECT_EQ(set.config.limits.requestTimeoutSeconds, 9u);
    EXPECT_EQ(set.config.passwordThreads, 3u);
    EXPECT_EQ(set.config.passwordQueue, 0u);
    EXPECT_EQ(set.config.searchThreads, 6u);
    EXPECT_EQ(set.config.searchThreadsPerAddress, 3u);
    EXPECT_EQ(set.config.searchQueue, 0u);
    EXPECT_EQ(set.config.searchQueuePerAddress, 2u);
    EXPECT_EQ(set.config.rowCacheMegabytes, 0);
    EXPECT_EQ(set.config.postingCacheMegabytes, 5);
    EXPECT_EQ(set.config.tlsCertificateFile, "c.pem");
    EXPECT_EQ(set.config.tlsKeyFile, "k.pem");

    // Refused values: zero or too large body, too small head, zero connections, zero timeouts, 65
    // threads, either TLS file alone or empty, zero or 65 login threads, a negative or non-numeric
    // queue, zero search threads, 100001 per-address queue, zero per-address threads, and -1 or
    // 65537 for either cache.
    std::vector<std::vector<std::string>> wrong = {
        {"--max-body", "0"},        {"--max-body", "100000000"}, {"--max-head", "100"},
        {"--max-connections", "0"}, {"--max-per-address", "x"},  {"--idle-timeout", "0"},
        {"--threads", "65"},        {"--tls-cert", "c.pem"},     {"--tls-key", "k.pem"},
        {"--tls-cert", ""},         {"--request-timeout", "0"},  {"--login-threads", "0"},
        {"--login-threads", "65"},  {"--login-queue", "-1"},     {"--search-threads", "0"},
        {"--search-queue", "x"}};
    wrong.push_back({"--search-queue-per-address", "100001"});
    wrong.push_back({"--search-threads-per-address", "0"});
    wrong.push_back({"--row-cache", "-1"});
    wrong.push_back({"--row-cache", "65537"});
    wrong.push_back({"--posting-cache", "-1"});
    wrong.push_back({"--posting-cache", "65537"});
    for (const auto& arguments : wrong) {
        EXPECT_FALSE(parseCommandLine(arguments).error.empty())
            << testing::PrintToString(arguments);
    }
    // A lone --tls-key gets exactly this message.
    EXPECT_EQ(parseCommandLine({"--tls-key", "k.pem"}).error,
              "--tls-cert and --tls-key go together");
}

TEST(ServerConfigTest, HelpListsEveryLimitWithItsDefault)
{
    // Each text is searched anywhere in the help, not tied to its option; some defaults are
    // matched without the closing parenthesis ("(default 30", "(default 64;") so more text may
    // follow.
    const std::string help = usageText();
    for (const char* text : {"--max-body BYTES",
                             "(default 65536)",
                             "--max-head BYTES",
                             "(default 32768)",
                             "--max-connections N",
                             "(default 1000)",
                             "--max-per-address N",
                             "(default 32)",
                             "--idle-timeout SECONDS",
                             "(default 15)",
                             "--request-timeout SECONDS",
                             "(default 30",
                             "--login-threads N",
                             "(default 2",
                             "--login-queue N",
                             "(default 32)",
                             "--search-threads N",
                             "--search-threads-per-address N",
                             "(default 1)",
                             "--search-queue N",
                             "(default 256)",
                             "--search-queue-per-address N",
                             "(default 16)",
                             "--row-cache MIB",
                             "(default 64;",
                             "--posting-cache MIB",
                             "(default 32;",
                             "--threads N",
                             "(default 4)",
                             "--tls-cert FILE",
                             "--tls-key FILE",
                             "--detail-limit N",
                             "--login-failures N"}) {
        EXPECT_NE(help.find(text), std::string::npos) << text;
    }
}

TEST(ServerConfigTest, LoopbackAddresses)
{
    for (const char* loopback :
         {"127.0.0.1", "127.0.0.2", "127.255.255.254", "::1", "localhost", "::ffff:127.0.0.1"}) {
        EXPECT_TRUE(isLoopbackAddress(loopback)) << loopback;
    }
    for (const char* beyond : {"0.0.0.0", "::", "192.168.1.2", "10.0.0.1", "128.0.0.1",
                               "::ffff:10.0.0.1", "example.org"}) {
        EXPECT_FALSE(isLoopbackAddress(beyond)) << beyond;
    }
    // publicServiceNotice for a wildcard bind must mention "public" and fit on one line.
    ServerConfig config;
    config.bind = "0.0.0.0";
    const std::string notice = publicServiceNotice(config);
    EXPECT_NE(notice.find("public"), std::string::npos);
    EXPECT_EQ(notice.find('\n'), std::string::npos) << "one line";
}

// searchKeywords turns NUL, C0 controls, DEL and the C1 control shown into blanks and trims the
// edges, but keeps inner runs: "b\x1f\x7f" gives two blanks, hence "a b  c".
TEST(SearchKeywordsTest, ControlCharactersAreBlanks)
{
    // Strings holding NUL are built with an explicit length, since a literal would end at the NUL;
    // "a\xC2\x85" and "b" are split so that "b", a hex digit, is not read into the escape.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"river", "river"},
        {std::string("river\0mkv", 9), "river mkv"},
        {std::string("\0\0", 2), ""},
        {"\t river\r\n", "river"},
        {std::string("a\x01") + "b\x1f\x7f" + "c", "a b  c"},
        {"a\xC2\x85"
         "b",
         "a b"},                              // NEL, a C1 control
        {"\xE6\x98\x9F\xE6\xB2\xB3", "星河"}, // other characters stay
        {"\xC2\xA0x", "\xC2\xA0x"},           // not a control character
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(searchKeywords(input), expected) << testing::PrintToString(input);
    }
}

// One row of the account table: name, password, its confirmation, and whether checkNewAccount
// should accept them.
struct AccountCase
{
    const char* label;
    std::string name;
    std::string password;
    std::string confirmation;
    bool accepted;

    /// Test output names the case by its label.
    friend void PrintTo(const AccountCase& c, std::ostream* out) { *out << c.label; }
};

class AccountRulesTable : public testing::TestWithParam<AccountCase>
{};

TEST_P(AccountRulesTable, ChecksNameAndPassword)
{
    const auto& c = GetParam();
    // checkNewAccount returns an error text, empty meaning accepted; the text is printed when the
    // outcome is wrong.
    const std::string error = checkNewAccount(c.name, c.password, c.confirmation);
    EXPECT_EQ(error.empty(), c.accepted) << error;
}

// Names of one character and of 33 are refused while 32 passes, and a 7-character password is
// refused while 8 passes; blanks at the edges, markup, non-UTF-8 bytes, names outside GBK, a
// control character and a mismatched confirmation are all refused.
INSTANTIATE_TEST_SUITE_P(
    Table, AccountRulesTable,
    testing::Values(
        AccountCase{"plain", "alice", "secret12", "secret12", true},
        AccountCase{"chinese_name", "星河", "密码密码密码密码", "密码密码密码密码", true},
        AccountCase{"name_32", std::string(32, 'n'), "secret12", "secret12", true},
        AccountCase{"name_too_short", "a", "secret12", "secret12", false},
        AccountCase{"name_too_long", std::string(33, 'n'), "secret12", "secret12", false},
        AccountCase{"name_blank_edge", " alice", "secret12", "secret12", false},
        AccountCase{"name_markup", "<b>x</b>", "secret12", "secret12", false},
        AccountCase{"name_outside_gbk", "\xF0\x9F\x98\x80\xF0\x9F\x98\x80", "secret12", "secret12",
                    false},
        AccountCase{"name_not_utf8", "a\xFF", "secret12", "secret12", false},
        AccountCase{"password_short", "alice", "secret1", "secret1", false},
        AccountCase{"password_blank_edge", "alice", "secret12 ", "secret12 ", false},
        AccountCase{"password_mismatch", "alice", "secret12", "secret13", false},
        AccountCase{"password_control", "alice", "secret\n12", "secret\n12", false}),
    [](const auto& info) { return std::string(info.param.label); });

} // namespace

namespace {

// printableAddress leaves file paths and URLs without a password as they are, and replaces a
// password in the user part or in a password= query parameter with "***", keeping everything else.
TEST(DatabaseAddressTest, PasswordsAreNotPrinted)
{
    using zorvane::server::printableAddress;
    EXPECT_EQ(printableAddress("/var/lib/zorvane/zorvane.db"), "/var/lib/zorvane/zorvane.db");
    EXPECT_EQ(printableAddress("postgresql://zorvane@db:5432/zorvane"),
              "postgresql://zorvane@db:5432/zorvane");
    EXPECT_EQ(printableAddress("postgresql://zorvane:s3cret@db:5432/zorvane"),
              "postgresql://zorvane:***@db:5432/zorvane");
    EXPECT_EQ(printableAddress("postgres://db/zorvane?user=z&password=s3cret&sslmode=require"),
              "postgres://db/zorvane?user=z&password=***&sslmode=require");
}

/// A connection table whose closings are recorded, not done.
struct SlotsFixture
{
    // The close callback records the socket instead of closing it; closed is declared before
    // slots, so it already exists when slots is built with the callback.
    explicit SlotsFixture(unsigned total, unsigned perSubject)
        : slots(total, perSubject, [this](int socket) { closed.push_back(socket); })
    {}

    /// Arrives and attaches as `subject` with `socket`, waiting since `at` seconds.
    std::optional<ConnectionSlots::Id> open(const std::string& subject, int socket, int at = 0)
    {
        // arrive claims a place for the subject first; only then does attach register the socket
        // with its waiting-since time, and a refusal returns nullopt without attaching.
        if (!slots.arrive(subject)) {
            return std::nullopt;
        }
        return slots.attach(subject, socket, start + std::chrono::seconds(at));
    }

    std::vector<int> closed;
    ConnectionSlots slots;
    // Fixed at construction, so the "at" offsets given to open give repeatable times.
    const ConnectionSlots::Clock::time_point start = ConnectionSlots::Clock::now();
};

TEST(ConnectionSlotsTest, SharesPerSubjectAndKeepsPlacesForNewcomers)
{
    SlotsFixture table(16, 4); // two places kept for newcomers
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(table.open("a", i));
    }
    // Four is the per-subject share, so a fifth connection from the same subject is refused.
    EXPECT_FALSE(table.open("a", 99)) << "its share is four";
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(table.open("b", 10 + i));
        EXPECT_TRUE(table.open("c", 20 + i));
    }
    EXPECT_TRUE(table.open("d", 30));
    EXPECT_TRUE(table.open("d", 31));
    // 14 taken: the last two places go to subjects lighter than the heaviest.
    EXPECT_FALSE(table.open("a", 32));
    // After d's two, 14 places are taken; d holds two, below a's four, so it gets the fifteenth,
    // and e, new, gets the sixteenth; nothing is closed because a refused newcomer closes nothing
    // here.
    EXPECT_TRUE(table.open("d", 33));
    EXPECT_TRUE(table.open("e", 40));
    EXPECT_EQ(table.slots.taken(), 16u);
    EXPECT_TRUE(table.closed.empty());
    // arrive with true admits a trusted proxy even with all sixteen places taken.
    EXPECT_TRUE(table.slots.arrive("x", true)) << "a trusted proxy is not held to a share";
}

TEST(ConnectionSlotsTest, AFullTableClosesTheOldestWaitingConnectionOfTheHeaviest)
{
    // A share equal to the total, so only the table size limits subjects here.
    SlotsFixture table(8, 8);
    std::vector<ConnectionSlots::Id> heavy;
    for (int i = 0; i < 5; ++i) {
        // Each heavy connection waits since i seconds, so socket 0 is the oldest, then 1, and so
        // on; after the next three opens all eight places are taken.
        heavy.push_back(*table.open("heavy", i, i));
    }
    table.open("light", 10, 0);
    table.open("light", 11, 0);
    table.open("other", 20, 0);
    // The oldest waiting connection of "heavy" is being served: the next one goes.
    table.slots.busy(heavy[0]);
    // The table is full, so a newcomer makes room: heavy[0] is busy, so heavy's oldest waiting
    // connection, socket 1, is closed through the callback.
    EXPECT_TRUE(table.open("new", 30, 9));
    EXPECT_EQ(table.closed, std::vector<int>{1});
    EXPECT_EQ(table.slots.taken(), 9u) << "the closed one keeps its place until released";
    // A subject as heavy as the heaviest takes no place from it; a lighter one does.
    table.slots.release(heavy[1]);
    // After the release the table is full again at 8; heavy, as heavy as the heaviest, may not
    // take from itself, while light, lighter, makes heavy's next waiting connection, socket 2,
    // close.
    EXPECT_FALSE(table.open("heavy", 40, 9));
    EXPECT_TRUE(table.open("light", 12, 9));
    EXPECT_EQ(table.closed, (std::vector<int>{1, 2}));
    // With nothing waiting, a full table refuses.
    SlotsFixture served(2, 2);
    served.slots.busy(*served.open("a", 1));
    served.slots.busy(*served.open("a", 2));
    // Both of a's connections are busy, so nothing may be closed and b is refused without any
    // close call.
    EXPECT_FALSE(served.open("b", 3));
    EXPECT_TRUE(served.closed.empty());
}

// closeOverdue(now, limit) closes connections that have waited longer than limit, skips busy ones
// and returns how many it closed.
TEST(ConnectionSlotsTest, ClosesWhatIsOverdueOnce)
{
    SlotsFixture table(10, 10);
    const auto early = *table.open("a", 1, 0);
    const auto late = *table.open("a", 2, 5);
    const auto served = *table.open("b", 3, 0);
    table.slots.busy(served);
    const auto at = [&](int seconds) { return table.start + std::chrono::seconds(seconds); };
    // At 3 s, early has waited 3 s, not over 4, so none close.
    EXPECT_EQ(table.slots.closeOverdue(at(3), std::chrono::seconds(4)), 0);
    // At 6 s, early has waited 6 s and closes; late, waiting since 5 s, has waited 1 s.
    EXPECT_EQ(table.slots.closeOverdue(at(6), std::chrono::seconds(4)), 1);
    EXPECT_EQ(table.closed, std::vector<int>{1});
    // A closed connection is not counted or closed again, and late has waited only 2 s.
    EXPECT_EQ(table.slots.closeOverdue(at(7), std::chrono::seconds(4)), 0) << "closed once";
    table.slots.waiting(late, at(8)); // its next request
    // waiting restarts late's clock at 8 s, so at 10 s it has waited 2 s and stays.
    EXPECT_EQ(table.slots.closeOverdue(at(10), std::chrono::seconds(4)), 0);
    table.slots.release(early);
    table.slots.release(late);
    table.slots.release(served);
    // Releasing all three, the closed one included, frees every place.
    EXPECT_EQ(table.slots.taken(), 0u);
}

/// Jobs for a WorkPool that hold their thread until the gate opens, and a record of the
/// order they started in and of how many ran at once, per subject and in all.
class Gate
{
public:
    /// A job of `subject` named `name`.
    WorkPool::Job job(const std::string& subject, const std::string& name)
    {
        // The first callable is the job's work; the second runs when the pool drops the job
        // instead, as close() does.
        return {[this, subject, name] {
                    std::unique_lock guard(m_lock);
                    started.push_back(name);
                    // Counters go up before the wait and down after it, so highest and highestOf
                    // record the most jobs inside at once.
                    highest = std::max(highest, ++m_running);
                    highestOf[subject] = std::max(highestOf[subject], ++m_runningOf[subject]);
                    // Notifies before waiting so waitRunning sees the new count; the wait gives up
                    // the lock so other jobs can enter.
                    m_changed.notify_all();
                    m_changed.wait(guard, [&] { return m_open; });
                    --m_running;
                    --m_runningOf[subject];
                    // done is atomic because tests read it without taking m_lock.
                    ++done;
                },
                [this, name] {
                    const std::lock_guard guard(m_lock);
                    dropped.push_back(name);
                }};
    }

    /// Waits until `count` jobs run.
    void waitRunning(int count)
    {
        std::unique_lock guard(m_lock);
        // Waits for exactly count running jobs, so the count must be reached at some moment.
        m_changed.wait(guard, [&] { return m_running == count; });
    }

    void open()
    {
        {
            const std::lock_guard guard(m_lock);
            // The flag changes under the lock and the notify follows its release; each waiting job
            // rechecks m_open.
            m_open = true;
        }
        m_changed.notify_all();
    }

    // The public records are written under m_lock and read by the tests once the pool is gone or
    // idle.
    std::vector<std::string> started;
    std::vector<std::string> dropped;
    int highest = 0;
    std::map<std::string, int> highestOf;
    std::atomic<int> done{0};

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_open = false;
    int m_running = 0;
    // How many jobs of each subject are inside the gate right now.
    std::map<std::string, int> m_runningOf;
};

using Admission = WorkPool::Admission;

TEST(WorkPoolTest, RunsAFewAtOnceAndRefusesPastItsQueue)
{
    Gate gate;
    {
        // As these tests bear out, the four numbers are threads, jobs that may wait in all, and
        // per subject how many may wait and may run: a subject holds at most the last two added,
        // here 3 + 2 = 5.
        WorkPool pool("test", {2, 3, 3, 2});
        EXPECT_EQ(pool.trySubmit("a", gate.job("a", "1")), Admission::Queued);
        EXPECT_EQ(pool.trySubmit("a", gate.job("a", "2")), Admission::Queued);
        // Both threads hold a job; three more may wait, the sixth is refused.
        gate.waitRunning(2);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(pool.trySubmit("a", gate.job("a", "w")), Admission::Queued) << i;
        }
        // The sixth job of "a" gets SubjectFull though the total queue is also full, so the
        // subject check comes first; "b" holds nothing yet and gets Full.
        EXPECT_EQ(pool.trySubmit("a", gate.job("a", "x")), Admission::SubjectFull);
        EXPECT_EQ(pool.trySubmit("b", gate.job("b", "x")), Admission::Full);
        EXPECT_EQ(pool.load().running, 2u);
        EXPECT_EQ(pool.load().waiting, 3u);
        gate.open();
    } // the pool finishes what it queued
    // Five is the two that ran first plus the three that waited, and highest shows no more than
    // the two threads ever ran at once.
    EXPECT_EQ(gate.done, 5);
    EXPECT_EQ(gate.highest, 2);
    EXPECT_TRUE(gate.dropped.empty());
}

TEST(WorkPoolTest, SubjectsTakeTurnsOneJobARound)
{
    Gate gate;
    {
        // One thread: the order it takes the jobs in is the order they run in.
        WorkPool pool("test", {1, 100, 100, 1});
        // x1 takes the only thread before anything else is queued, so all eight jobs below wait
        // and the pool alone picks their order.
        ASSERT_EQ(pool.trySubmit("x", gate.job("x", "x1")), Admission::Queued);
        gate.waitRunning(1);
        for (const auto& [subject, name] :
             std::vector<std::pair<std::string, std::string>>{{"a", "a1"},
                                                              {"a", "a2"},
                                                              {"a", "a3"},
                                                              {"a", "a4"},
                                                              {"b", "b1"},
                                                              {"b", "b2"},
                                                              {"c", "c1"},
                                                              {"x", "x2"}}) {
            ASSERT_EQ(pool.trySubmit(subject, gate.job(subject, name)), Admission::Queued);
        }
        // The recorded order shows rounds of one job per waiting subject: a1 b1 c1 x2, then a2 b2,
        // then a3 and a4, so "a"'s early four do not run ahead of the others.
        gate.open();
    }
    // "a" queued four before the others came: it still gets one turn per round.
    EXPECT_EQ(gate.started,
              (std::vector<std::string>{"x1", "a1", "b1", "c1", "x2", "a2", "b2", "a3", "a4"}));
}

TEST(WorkPoolTest, OneSubjectLeavesThreadsForTheOthers)
{
    Gate gate;
    {
        // Four threads, a subject runs two at most: "a" with six jobs leaves two threads
        // free, and "b" and "c" start at once beside it.
        WorkPool pool("test", {4, 100, 100, 2});
        for (int i = 0; i < 6; ++i) {
            ASSERT_EQ(pool.trySubmit("a", gate.job("a", "a")), Admission::Queued);
        }
        // Both of "a"'s allowed jobs run before "b" and "c" arrive, so they must take the two
        // threads left free.
        gate.waitRunning(2);
        ASSERT_EQ(pool.trySubmit("b", gate.job("b", "b")), Admission::Queued);
        ASSERT_EQ(pool.trySubmit("c", gate.job("c", "c")), Admission::Queued);
        gate.waitRunning(4);
        EXPECT_EQ(pool.load().running, 4u);
        // The four waiting are "a"'s remaining jobs, held back by its limit of two running.
        EXPECT_EQ(pool.load().waiting, 4u);
        gate.open();
    }
    EXPECT_EQ(gate.done, 8);
    EXPECT_EQ(gate.highestOf["a"], 2);
    EXPECT_EQ(gate.highest, 4);
}

TEST(WorkPoolTest, BoundsPerSubjectAndInAll)
{
    Gate gate;
    // One thread; 3 jobs may wait in all, and one subject may hold the one it may run and
    // one more.
    WorkPool pool("test", {1, 3, 1, 1});
    ASSERT_EQ(pool.trySubmit("a", gate.job("a", "a1")), Admission::Queued);
    gate.waitRunning(1);
    // a holds one running and one waiting, 1 + 1, its limit; b1 and b2 fill the three waiting
    // places in all, so c1 gets Full.
    EXPECT_EQ(pool.trySubmit("a", gate.job("a", "a2")), Admission::Queued);
    EXPECT_EQ(pool.trySubmit("a", gate.job("a", "a3")), Admission::SubjectFull);
    EXPECT_EQ(pool.trySubmit("b", gate.job("b", "b1")), Admission::Queued);
    EXPECT_EQ(pool.trySubmit("b", gate.job("b", "b2")), Admission::Queued);
    EXPECT_EQ(pool.trySubmit("b", gate.job("b", "b3")), Admission::SubjectFull);
    EXPECT_EQ(pool.trySubmit("c", gate.job("c", "c1")), Admission::Full);
    // close() drops what waits, in turn order, and takes nothing more; the running job
    // goes on to its end.
    pool.close();
    // Dropped jobs ran their second callable, in turn order, and a closed pool answers Closed.
    EXPECT_EQ(gate.dropped, (std::vector<std::string>{"a2", "b1", "b2"}));
    EXPECT_EQ(pool.trySubmit("e", gate.job("e", "e1")), Admission::Closed);
    EXPECT_EQ(pool.load().running, 1u);
    EXPECT_EQ(pool.load().waiting, 0u);
    gate.open();
    pool.close(); // twice is harmless
    // Spins until a1 finishes after the gate opens, so the checks below see its end.
    while (pool.load().running != 0) {
        std::this_thread::yield();
    }
    EXPECT_EQ(gate.done, 1);
    EXPECT_EQ(gate.started, std::vector<std::string>{"a1"});
}

TEST(ClientAddressTest, RangesAndTheForwardedClient)
{
    // Prefixes past 32 or 128 bits, an empty or trailing-junk prefix, and host names are refused.
    EXPECT_FALSE(AddressRange::parse("10.0.0.0/33"));
    EXPECT_FALSE(AddressRange::parse("fd00::/129"));
    EXPECT_FALSE(AddressRange::parse("10.0.0.0/"));
    EXPECT_FALSE(AddressRange::parse("10.0.0.0/8x"));
    EXPECT_FALSE(AddressRange::parse("proxy.example.org"));
    struct Case
    {
        const char* range;
        const char* address;
        bool inside;
    };
    for (const Case& c :
         {Case{"10.0.0.0/8", "10.200.1.2", true}, Case{"10.0.0.0/8", "11.0.0.1", false},
          Case{"10.0.0.0/8", "::ffff:10.1.2.3", true}, Case{"192.0.2.7", "192.0.2.7", true},
          Case{"192.0.2.7", "192.0.2.8", false}, Case{"fd00::/8", "fd12:3456::1", true},
          Case{"fd00::/8", "fe80::1", false}, Case{"0.0.0.0/0", "203.0.113.9", true},
          Case{"10.0.0.0/8", "x", false}}) {
        // Dereferenced directly because every range in the table parses.
        EXPECT_EQ(AddressRange::parse(c.range)->contains(c.address), c.inside)
            << c.range << " " << c.address;
    }
    const std::vector<AddressRange> proxies = {*AddressRange::parse("10.0.0.0/8"),
                                               *AddressRange::parse("fd00::/8")};
    struct Forwarded
    {
        const char* peer;
        std::vector<std::string> headers;
        const char* client;
    };
    // As the cases show, a peer outside the proxies keeps its own address; otherwise the entries
    // of all headers form one list read from the right, trusted proxies are skipped and the first
    // other address wins, trimmed and in canonical form; junk stops the walk at the last proxy
    // read, junk at the right end keeps the peer, and all-proxy lists give the leftmost.
    for (const Forwarded& c : {
             Forwarded{"203.0.113.9", {"198.51.100.7"}, "203.0.113.9"}, // not a proxy
             Forwarded{"10.0.0.1", {}, "10.0.0.1"},
             Forwarded{"10.0.0.1", {"198.51.100.7"}, "198.51.100.7"},
             Forwarded{"10.0.0.1", {"1.1.1.1, 198.51.100.7 , 10.0.0.2"}, "198.51.100.7"},
             Forwarded{"10.0.0.1", {"1.1.1.1", "198.51.100.7"}, "198.51.100.7"},
             Forwarded{"::ffff:10.0.0.1", {"2001:DB8::1"}, "2001:db8::1"},
             Forwarded{"10.0.0.1", {"::ffff:198.51.100.7"}, "198.51.100.7"},
             Forwarded{"10.0.0.1", {"junk, 10.0.0.2"}, "10.0.0.2"},
             Forwarded{"10.0.0.1", {"198.51.100.7, junk"}, "10.0.0.1"},
             Forwarded{"10.0.0.1", {"10.0.0.3, fd00::5"}, "10.0.0.3"},
             Forwarded{"fd00::1", {""}, "fd00::1"},
         }) {
        EXPECT_EQ(forwardedClient(c.peer, c.headers, proxies), c.client)
            << c.peer << " " << testing::PrintToString(c.headers);
    }
}

// printableInLog writes blanks, tabs, CR, LF, NUL, DEL and backslash as \x with two uppercase hex
// digits, escapes the bytes of the special characters and invalid UTF-8 shown one by one, keeps
// other text, writes "-" for empty, and cuts a 250-byte field to its first 200 bytes plus "...".
TEST(RequestLogTest, FieldsAreEscapedSoNoClientCanForgeOrTurnALine)
{
    const struct
    {
        std::string field;
        std::string written;
    } cases[] = {
        {"/s.php", "/s.php"},
        {"/星河", "/星河"},
        {"", "-"},
        {"a b\tc\r\nd", "a\\x20b\\x09c\\x0D\\x0Ad"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\x7F\\", "\\x7F\\x5C"},
        {"a\xC2\x85"
         "b\xC2\x9B",
         "a\\xC2\\x85b\\xC2\\x9B"},                                       // C1: NEL, CSI
        {"gpj\xE2\x80\xAE.exe", "gpj\\xE2\\x80\\xAE.exe"},                // bidi override
        {"\xE2\x81\xA6x\xE2\x80\x8F", "\\xE2\\x81\\xA6x\\xE2\\x80\\x8F"}, // isolate, mark
        {"\xE2\x80\xA8", "\\xE2\\x80\\xA8"},                              // line separator
        {"a\xFF\xC3(", "a\\xFF\\xC3("},                                   // not UTF-8
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},                              // a surrogate
        {std::string(250, 'x'), std::string(200, 'x') + "..."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(printableInLog(c.field), c.written) << testing::PrintToString(c.field);
    }
}

} // namespace

namespace {

/// Waits up to ten seconds for the end of what `fd` receives; true when it came.
bool endArrives(int fd)
{
    // Data read is thrown away; only whether the stream ended matters.
    char buffer[4096];
    // Up to 100 polls of 100 ms each, hence about ten seconds.
    for (int i = 0; i < 100; ++i) {
        pollfd wait{fd, POLLIN, 0};
        if (poll(&wait, 1, 100) == 1) {
            const ssize_t got = read(fd, buffer, sizeof buffer);
            // A read of 0 bytes, the end of the stream, counts as the end, and so does an error.
            if (got <= 0) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

TEST(LingeringCloserTest, ReadsWhatStillComesThenClosesWithinItsBounds)
{
    LingeringCloser::Limits limits;
    limits.sockets = 1;
    limits.bytes = 100'000;
    // Holds at most one socket, and closes it once 100000 bytes have come in.
    LingeringCloser closer(limits);
    int first[2];
    int second[2];
    // Each pair gives two connected ends: [0] is handed to the closer, [1] plays the client.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, first), 0);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, second), 0);

    closer.adopt(first[0]);
    EXPECT_EQ(closer.holding(), 1U);
    // The client sees the end of the reply at once, and may go on sending meanwhile.
    EXPECT_TRUE(endArrives(first[1]));
    const std::string data(10'000, 'x');
    // The closer keeps reading after it has ended its side, so 10000 bytes are taken and the
    // socket is still held.
    EXPECT_EQ(write(first[1], data.data(), data.size()), static_cast<ssize_t>(data.size()));
    EXPECT_EQ(closer.holding(), 1U);

    // Past the number it holds, a socket is closed at once.
    closer.adopt(second[0]);
    // A second socket exceeds the limit of one, so its client sees the end at once while the first
    // stays held.
    EXPECT_TRUE(endArrives(second[1]));
    EXPECT_EQ(closer.holding(), 1U);

    // Past the amount, the first goes too.
    const std::string more(100'000, 'y');
    (void)write(first[1], more.data(), more.size());
    // The first socket has now received 110000 bytes, past its 100000; holding() is polled up to
    // 100 times, 100 ms apart.
    for (int i = 0; i < 100 && closer.holding() != 0; ++i) {
        usleep(100'000);
    }
    EXPECT_EQ(closer.holding(), 0U);
    // Only the client ends are closed here; the other ends went to adopt.
    close(first[1]);
    close(second[1]);
}
