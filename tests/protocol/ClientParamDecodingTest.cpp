// SPDX-License-Identifier: GPL-3.0-or-later
// The decoding of the client's parameter encoding: what EncodeParam writes comes back as
// the same text in UTF-8, and what is not that encoding is refused rather than guessed at.

#include "protocol/ClientParamDecoding.h"

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include "protocol/ParamEncoding.h"

using zorvane::protocol::decodeClientParam;

namespace {

/// EncodeParam's last step (the first and the last N characters exchanged, N = half the
/// length but at most 10) applied to base64 text of our own making.
std::string swapped(const QString& base64)
{
    const qsizetype n = std::min<qsizetype>(base64.size() / 2, 10);
    return (base64.right(n) + base64.mid(n, base64.size() - 2 * n) + base64.left(n)).toStdString();
}

struct DecodeCase
{
    const char* name;
    QString value;    ///< what the client encodes
    std::string utf8; ///< what the server reads
};

void PrintTo(const DecodeCase& c, std::ostream* os)
{
    *os << c.name;
}

class DecodesWhatTheClientEncodes : public ::testing::TestWithParam<DecodeCase>
{};

TEST_P(DecodesWhatTheClientEncodes, ToTheSameTextInUtf8)
{
    const std::string encoded = EncodeParam(GetParam().value).toStdString();
    EXPECT_EQ(decodeClientParam(encoded), std::optional<std::string>(GetParam().utf8)) << encoded;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DecodesWhatTheClientEncodes,
    ::testing::Values(
        DecodeCase{"empty", QString(), ""}, DecodeCase{"one", QStringLiteral("1"), "1"},
        DecodeCase{"ascii", QStringLiteral("abcdefghijklmnopq"), "abcdefghijklmnopq"},
        DecodeCase{"chinese", QStringLiteral(u"星河的归途"), "星河的归途"},
        DecodeCase{"blank_and_symbols", QStringLiteral("a b+c/d=e&f"), "a b+c/d=e&f"},
        // 57 bytes and more: the encoding holds a CR LF, at its end or swapped inside.
        DecodeCase{"line_break_at_end", QString(57, QLatin1Char('a')), std::string(57, 'a')},
        DecodeCase{"line_break_in_middle", QString(66, QLatin1Char('a')), std::string(66, 'a')},
        DecodeCase{"long_chinese", QString(80, QChar(0x4E2D)),
                   [] {
                       std::string text;
                       for (int i = 0; i < 80; ++i) {
                           text += "中";
                       }
                       return text;
                   }()},
        // The client's 8-bit step has already turned what GBK lacks into "?".
        DecodeCase{"outside_gbk", QStringLiteral(u"a\u05D0\U0001F600b"), "a??b"}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusalCase
{
    const char* name;
    std::string encoded;
};

void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

class RefusesWhatIsNotTheClientsEncoding : public ::testing::TestWithParam<RefusalCase>
{};

TEST_P(RefusesWhatIsNotTheClientsEncoding, WithNoText)
{
    EXPECT_FALSE(decodeClientParam(GetParam().encoded));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusesWhatIsNotTheClientsEncoding,
    ::testing::Values(RefusalCase{"not_swapped_plain_text", "abc"}, RefusalCase{"cut_short", "JjY"},
                      RefusalCase{"blank_inside", "Jj W"},
                      RefusalCase{"non_ascii_byte", "JjYW\xE4"}, RefusalCase{"stray_signs", "!!!!"},
                      RefusalCase{"one_character_too_many",
                                  EncodeParam(QStringLiteral("abc")).toStdString() + "A"},
                      RefusalCase{"data_after_padding", swapped(QStringLiteral("QQ==QUFB"))},
                      // 0x81 0x20: a GBK lead byte without a valid trail byte.
                      RefusalCase{"bytes_that_are_not_gbk",
                                  swapped(EncodeBase64(QByteArray("\x81\x20", 2)))}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
