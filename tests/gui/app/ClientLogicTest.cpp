// SPDX-License-Identifier: GPL-3.0-or-later
// The widget-free pieces of the main window: size texts, reading the service reply, and
// panel numbers in control names.

#include <QLocale>
#include <QObject>

#include <gtest/gtest.h>

#include "core/common/ClientCommandLine.h"
#include "core/session/FileSize.h"
#include "core/session/ServiceReply.h"
#include "protocol/Version.h"

namespace {

struct SizeCase
{
    const char* input;
    const char* expected;
};

// Two decimals use the system's decimal separator; the table is written with a point.
class FormatFileSizeTest : public testing::TestWithParam<SizeCase>
{};

TEST_P(FormatFileSizeTest, GivesTheSizeText)
{
    QString expected = QString::fromUtf8(GetParam().expected);
    // Only expected texts with a point change: in a locale whose separator is a comma, "1.50 KB "
    // becomes "1,50 KB ", while the Byte(s) rows stay as written.
    expected.replace(QLatin1Char('.'), QLocale::system().decimalPoint());
    EXPECT_EQ(FormatFileSize(QString::fromUtf8(GetParam().input)).toStdString(),
              expected.toStdString());
}

INSTANTIATE_TEST_SUITE_P(
    Table, FormatFileSizeTest,
    testing::Values(SizeCase{"0", "0 Byte(s) "}, SizeCase{"1023", "1023 Byte(s) "},
                    SizeCase{"1024", "1.00 KB "}, SizeCase{"1536", "1.50 KB "},
                    SizeCase{"1048575", "1024.00 KB "}, SizeCase{"1048576", "1.00 MB "},
                    SizeCase{"1073741823", "1024.00 MB "}, SizeCase{"1073741824", "1.00 GB "},
                    SizeCase{"5368709120", "5.00 GB "}, // beyond 32 bits
                    SizeCase{"1099511627776", "1024.00 GB "}, SizeCase{"", "0 Byte(s) "},
                    SizeCase{"abc", "0 Byte(s) "}, SizeCase{"-5", "-5 Byte(s) "},
                    SizeCase{"-2048", "-2048 Byte(s) "}, SizeCase{"   2048", "2.00 KB "},
                    SizeCase{"+2048", "2.00 KB "}, SizeCase{"2048 bytes", "2.00 KB "},
                    SizeCase{"1536.9", "1.50 KB "}, SizeCase{"12a34", "12 Byte(s) "},
                    SizeCase{"\t2048", "0 Byte(s) "},
                    SizeCase{"99999999999999999999999", "8589934592.00 GB "}));

TEST(FormatFileSizeLocale, UsesTheSystemDecimalSeparatorWithoutGrouping)
{
    // The formatter follows the system locale, not the default one.
    const QString text = FormatFileSize(QStringLiteral("1099511627776000"));
    // 1099511627776000 bytes is 1024000 GB, so grouping would put a separator into "1024000.00 GB
    // ".
    EXPECT_FALSE(text.contains(QLocale::system().groupSeparator())) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral(" GB ")));
}

// ---- The service reply ------------------------------------------------------------------

TEST(ParseServiceReply, ReadsEveryElementInOrder)
{
    // The first element has none of the DIT_ keys and still yields an item with an empty Name, so
    // elements are never dropped and their order is kept.
    const auto items = ParseServiceReply(QStringLiteral(
        R"([{"x":0},{"DIT_NAME":"电影","DIT_ED2K":"ed2k://|file|a|1|A|/","DIT_SIZE":"1536"},
            {"DIT_NAME":"b","DIT_ED2K":"e","DIT_SIZE":2048}])"));
    ASSERT_TRUE(items.has_value());
    ASSERT_EQ(items->size(), 3u);
    EXPECT_EQ(items->at(0).Name, QString());
    EXPECT_EQ(items->at(1).Name, QStringLiteral("电影"));
    EXPECT_EQ(items->at(1).Ed2k, QStringLiteral("ed2k://|file|a|1|A|/"));
    EXPECT_EQ(items->at(1).Size, QStringLiteral("1536"));
    EXPECT_EQ(items->at(2).Size, QStringLiteral("2048")); // a number read as its text
}

struct ReplyCase
{
    const char* name;
    const char* reply;
    // A value of 0 or more is the expected item count.
    int elements; ///< -1: not an array, no result
};

class ParseServiceReplyTable : public testing::TestWithParam<ReplyCase>
{};

TEST_P(ParseServiceReplyTable, CountsElementsOrRefuses)
{
    const auto items = ParseServiceReply(QString::fromUtf8(GetParam().reply));
    if (GetParam().elements < 0) {
        EXPECT_FALSE(items.has_value());
    } else {
        ASSERT_TRUE(items.has_value());
        EXPECT_EQ(static_cast<int>(items->size()), GetParam().elements);
    }
}

// gtest builds the test names from the name field, so each name must be made of letters, digits
// and underscores only. A top-level string that contains "[]" is refused because only an array is
// read. Comments and surrounding whitespace are tolerated.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseServiceReplyTable,
    testing::Values(ReplyCase{"empty_text", "", -1}, ReplyCase{"blank", "  \r\n", -1},
                    ReplyCase{"html", "<html>502</html>", -1},
                    ReplyCase{"object", R"({"DIT_NAME":"a"})", -1}, ReplyCase{"number", "42", -1},
                    ReplyCase{"string", R"("[]")", -1},
                    ReplyCase{"truncated", R"([{"DIT_NAME":"a"},{"DIT_)", -1},
                    ReplyCase{"empty_array", "[]", 0}, ReplyCase{"one", "[{}]", 1},
                    ReplyCase{"comments", "/* head */ [1, // x\n 2]", 2},
                    ReplyCase{"whitespace_around", "\n [ {} , {} ] \n", 2}),
    [](const testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

TEST(ParseServiceReply, OddMembersGiveEmptyOrNumberOrBooleanText)
{
    const auto items = ParseServiceReply(QStringLiteral(
        R"([0, "text", [1], {"DIT_NAME":null,"DIT_SIZE":true},
            {"DIT_NAME":12,"DIT_SIZE":1.5e3,"DIT_ED2K":{"a":1}}])"));
    ASSERT_TRUE(items.has_value());
    ASSERT_EQ(items->size(), 5u);
    // Elements 0, 1 and 2 are a number, a string and an array; none of them is an object, so each
    // gives an item with every field empty.
    for (int i = 0; i < 3; ++i) { // elements that are not objects
        EXPECT_TRUE(items->at(i).Name.isEmpty());
        EXPECT_TRUE(items->at(i).Ed2k.isEmpty());
        EXPECT_TRUE(items->at(i).Size.isEmpty());
    }
    EXPECT_EQ(items->at(3).Name, QString());
    EXPECT_EQ(items->at(3).Size, QStringLiteral("true"));
    EXPECT_EQ(items->at(4).Name, QStringLiteral("12"));
    // 1.5e3 is read as a double and written as "1500.0", not "1500" or "1.5e3".
    EXPECT_EQ(items->at(4).Size, QStringLiteral("1500.0"));
    EXPECT_EQ(items->at(4).Ed2k, QString()); // an object is no text
}

TEST(ClientCommandLine, AnswersVersionAndHelpAndLeavesTheRestToTheProgram)
{
    using Arguments = std::vector<std::string>;
    const std::string version = std::string("zorvane ") + zorvane::kVersion + "\n";
    EXPECT_EQ(ClientCommandLineAnswer({"--version"}), version);
    // Arguments meant for the platform ("-platform offscreen") are skipped, so --version is still
    // answered.
    EXPECT_EQ(ClientCommandLineAnswer({"-platform", "offscreen", "--version"}), version);
    // The first recognized option decides: --version before --help gives the version, and -h
    // before --version gives the usage text.
    EXPECT_EQ(ClientCommandLineAnswer({"--version", "--help"}), version);
    for (const Arguments& help :
         {Arguments{"--help"}, Arguments{"-h"}, Arguments{"-h", "--version"}}) {
        const auto answer = ClientCommandLineAnswer(help);
        ASSERT_TRUE(answer.has_value());
        // Calling rfind with position 0 checks that the answer starts with the usage line.
        EXPECT_EQ(answer->rfind("Usage: zorvane", 0), 0U);
        EXPECT_NE(answer->find("ZORVANE_SERVICE_URL"), std::string::npos);
    }
    for (const Arguments& run :
         {Arguments{}, Arguments{"-platform", "xcb"}, Arguments{"--", "--version"},
          Arguments{"-version"}, Arguments{"--versions"}}) {
        EXPECT_FALSE(ClientCommandLineAnswer(run).has_value());
    }
}

} // namespace
