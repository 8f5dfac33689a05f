// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/CodePage.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

namespace {

using zorvane::protocol::fromAnsi;
using zorvane::protocol::toAnsi;

// One conversion case: the text, the exact bytes toAnsi must give for it, and whether reading
// those bytes back must restore the text.
struct AnsiCase
{
    const char* name;
    QString text;
    QByteArray ansi;
    bool roundTrips; ///< fromAnsi(ansi) gives the text back
};

void PrintTo(const AnsiCase& c, std::ostream* out)
{
    *out << c.name;
}

class ToAnsi : public ::testing::TestWithParam<AnsiCase>
{};

TEST_P(ToAnsi, ConvertsEachCharacterOrMarksIt)
{
    const AnsiCase& c = GetParam();
    // Comparing hex strings with spaces between bytes makes a failure print each byte readably.
    EXPECT_EQ(toAnsi(c.text).toHex(' '), c.ansi.toHex(' '));
    // Cases that turned a character into "?" have lost it, so only the lossless ones check the way
    // back.
    if (c.roundTrips) {
        EXPECT_EQ(fromAnsi(c.ansi), c.text);
    }
}

INSTANTIATE_TEST_SUITE_P(
    CodePage936, ToAnsi,
    ::testing::Values(
        AnsiCase{"empty", QString(), QByteArray(), true},
        AnsiCase{"ascii", QStringLiteral("Kestrune 1+1=2\r\n"), "Kestrune 1+1=2\r\n", true},
        AnsiCase{"chinese", QStringLiteral("中文"), "\xD6\xD0\xCE\xC4", true},
        AnsiCase{"full-width comma", QStringLiteral("，"), "\xA3\xAC", true},
        AnsiCase{"euro sign of code page 936", QStringLiteral("€"), "\x80", true},
        // one "?" for a character outside the BMP (a surrogate pair in UTF-16)
        AnsiCase{"emoji", QStringLiteral("😀"), "?", false},
        AnsiCase{"two emoji", QStringLiteral("😀😀"), "??", false},
        AnsiCase{"mix", QStringLiteral("a中😀b文"), "a\xD6\xD0?b\xCE\xC4", false},
        AnsiCase{"hangul missing from GBK", QStringLiteral("x한y"), "x?y", false},
        AnsiCase{"lone surrogate", QString(QChar(0xD800)) + QStringLiteral("z"), "?z", false},
        AnsiCase{"NUL kept", QString(QChar(0)) + QStringLiteral("中"), QByteArray("\0\xD6\xD0", 3),
                 true}),
    [](const ::testing::TestParamInfo<AnsiCase>& info) {
        std::string name = info.param.name;
        for (char& c : name) {
            // Test names may hold only letters, digits and underscores, so every other character
            // becomes "_"; for example "full-width comma" turns into "full_width_comma".
            if (!std::isalnum(static_cast<unsigned char>(c))) {
                c = '_';
            }
        }
        return name;
    });

TEST(FromAnsi, MarksBytesThatStartNoCharacter)
{
    // 0xFF is no GBK lead byte; a lead byte at the end has no trail byte
    EXPECT_EQ(fromAnsi("a\xFF"
                       "b"),
              QStringLiteral("a\uFFFDb"));
    // D6 D0 gives 中, and the last D6 lacks its trail byte, so it becomes U+FFFD.
    EXPECT_EQ(fromAnsi("\xD6\xD0\xD6"), QStringLiteral("中\uFFFD"));
}

TEST(ToAnsi, LongTextCrossesTheConversionBuffer)
{
    // The 3000 UTF-16 units become 3000 bytes: D6 D0 for each 中 and one "?" for each surrogate
    // pair.
    const QString text = QStringLiteral("中😀").repeated(1000);
    const QByteArray expected = QByteArray("\xD6\xD0?").repeated(1000);
    EXPECT_EQ(toAnsi(text), expected);
}

} // namespace
