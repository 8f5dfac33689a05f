// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/ParamEncoding.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include "protocol/CodePage.h"
#include "protocol/Services.h"
#include "support/QtPrinters.h"

namespace {

// The CR LF that EncodeBase64 writes after every 76th character of output, the last line's
// included.
const QString kCrLf = QStringLiteral("\r\n");

/// 76 characters of the base64 text of "aaa..." (19 groups of "YWFh").
QString fullLine()
{
    // Each "aaa" is one four-character group, so the 19 groups are the 57 bytes that exactly fill
    // a line.
    return QStringLiteral("YWFh").repeated(19);
}

// Bytes and the exact text EncodeBase64 must give for them, padding and line breaks included.
struct Base64Case
{
    const char* name;
    QByteArray bytes;
    QString base64;
};

class EncodeBase64Test : public ::testing::TestWithParam<Base64Case>
{};

TEST_P(EncodeBase64Test, GroupsPaddingAndLineBreaks)
{
    EXPECT_EQ(EncodeBase64(GetParam().bytes), GetParam().base64);
}

// 54 bytes give 72 characters and no break; 56 give 18 groups plus "YWE=", 76 characters, so the
// padding ends the line and a CR LF follows; 600 bytes are ten full lines of 57 bytes, with 30
// bytes left over as ten groups.
INSTANTIATE_TEST_SUITE_P(
    Cases, EncodeBase64Test,
    ::testing::Values(
        Base64Case{"empty", QByteArray(), QString()}, Base64Case{"f", "f", QStringLiteral("Zg==")},
        Base64Case{"fo", "fo", QStringLiteral("Zm8=")},
        Base64Case{"foo", "foo", QStringLiteral("Zm9v")},
        Base64Case{"foobar", "foobar", QStringLiteral("Zm9vYmFy")},
        Base64Case{"high_bytes", "\xFF\xFE\xFD", QStringLiteral("//79")},
        Base64Case{"seventeen_letters", "abcdefghijklmnopq",
                   QStringLiteral("YWJjZGVmZ2hpamtsbW5vcHE=")},
        // a CR LF after every 76 characters, the last 76 included
        Base64Case{"54_bytes_no_break", QByteArray(54, 'a'), QStringLiteral("YWFh").repeated(18)},
        Base64Case{"56_bytes_padding_ends_the_line", QByteArray(56, 'a'),
                   QStringLiteral("YWFh").repeated(18) + QStringLiteral("YWE=") + kCrLf},
        Base64Case{"57_bytes", QByteArray(57, 'a'), fullLine() + kCrLf},
        Base64Case{"58_bytes", QByteArray(58, 'a'), fullLine() + kCrLf + QStringLiteral("YQ==")},
        Base64Case{"114_bytes", QByteArray(114, 'a'), (fullLine() + kCrLf).repeated(2)},
        Base64Case{"600_bytes_cross_a_510_byte_block", QByteArray(600, 'a'),
                   (fullLine() + kCrLf).repeated(10) + QStringLiteral("YWFh").repeated(10)}),
    [](const auto& info) { return std::string(info.param.name); });

// Text and the exact EncodeParam result: its code page 936 bytes in base64, with the first and
// last N characters exchanged.
struct ParamCase
{
    const char* name;
    QString text;
    QString encoded;
};

class EncodeParamTest : public ::testing::TestWithParam<ParamCase>
{};

TEST_P(EncodeParamTest, SwapsHeadAndTailOfTheBase64)
{
    EXPECT_EQ(EncodeParam(GetParam().text), GetParam().encoded);
}

// "abc" is "YWJj" and N is half of 4, so "Jj" and "YW" trade places; "Kestrune" gives 12
// characters, N is 6, and "S2VzdH" and "J1bmU=" trade; from 20 characters on, N stays 10.
INSTANTIATE_TEST_SUITE_P(
    Cases, EncodeParamTest,
    ::testing::Values(
        ParamCase{"empty", QString(), QString()},
        ParamCase{"one", QStringLiteral("1"), QStringLiteral("==MQ")},
        ParamCase{"abc", QStringLiteral("abc"), QStringLiteral("JjYW")},
        ParamCase{"app_name", QStringLiteral("Kestrune"), QStringLiteral("J1bmU=S2VzdH")},
        ParamCase{"seventeen_letters", QStringLiteral("abcdefghijklmnopq"),
                  QStringLiteral("tsbW5vcHE=hpamYWJjZGVmZ2")},
        // code page 936 bytes D6 D0 CE C4
        ParamCase{"chinese", QStringLiteral("中文"), QStringLiteral("xA==1tDO")},
        // a character the code page lacks is the byte of "?"
        ParamCase{"emoji_as_question_mark", QStringLiteral("😀"), QStringLiteral("==Pw")},
        ParamCase{"hangul_as_question_mark", QStringLiteral("한"), QStringLiteral("==Pw")},
        // the swapped-in tail brings the CR LF to the front
        ParamCase{"57_letters", QString(57, QLatin1Char('a')),
                  QStringLiteral("YWFhYWFh") + kCrLf + fullLine().mid(10, 58) +
                      QStringLiteral("YWFhYWFhYW")},
        ParamCase{"58_letters", QString(58, QLatin1Char('a')),
                  QStringLiteral("YWFh") + kCrLf + QStringLiteral("YQ==") + fullLine().mid(10, 62) +
                      QStringLiteral("YWFhYWFhYW")},
        // the CR LF stays in the middle, at positions 77 and 78
        ParamCase{"66_letters", QString(66, QLatin1Char('a')),
                  QStringLiteral("FhYWFhYWFh") + fullLine().mid(10) + kCrLf + QStringLiteral("YW") +
                      QStringLiteral("YWFhYWFhYW")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EncodeParam, SixtySixLettersKeepTheLineBreakInPlace)
{
    const QString encoded = EncodeParam(QString(66, QLatin1Char('a')));
    // 66 bytes are one full line, a CR LF and 9 bytes as 12 characters: 76 + 2 + 12 = 90; the swap
    // moves only the first and last 10, so the CR LF at indexes 76 and 77 stays where it is.
    ASSERT_EQ(encoded.size(), 90);
    EXPECT_EQ(encoded.mid(76, 2), kCrLf); // positions 77 and 78
}

TEST(EncodeParam, TextsDifferingOnlyInMissingCharactersEncodeAlike)
{
    // 😀 and 한 both become the "?" byte before base64, so neither can be told from a literal "?".
    EXPECT_EQ(EncodeParam(QStringLiteral("a😀b")), EncodeParam(QStringLiteral("a한b")));
    EXPECT_EQ(EncodeParam(QStringLiteral("a😀b")), EncodeParam(QStringLiteral("a?b")));
}

TEST(DecodeParam, RestoresTheBytesOfEveryLength)
{
    for (int length = 0; length <= 200; ++length) {
        // left(length) of the alternating "中a" mixes two-byte and one-byte characters, giving byte
        // counts with no padding and with one "=", up to 300 bytes across several line breaks.
        const QString text = QStringLiteral("中a").repeated(length).left(length);
        // A non-empty start value shows that DecodeParam replaces the buffer rather than appending
        // to it, down to an empty result for length 0.
        QByteArray bytes("untouched");
        ASSERT_TRUE(DecodeParam(EncodeParam(text), &bytes)) << length;
        EXPECT_EQ(bytes, zorvane::protocol::toAnsi(text)) << length;
    }
}

TEST(DecodeParam, SwapsBackBeforeDecoding)
{
    QByteArray bytes;
    ASSERT_TRUE(DecodeParam(QStringLiteral("Zg==Zm9v"), &bytes)); // base64 "Zm9vZg=="
    EXPECT_EQ(bytes, "foof");
    // Empty input succeeds and leaves no bytes, even after the previous decoding filled the
    // buffer.
    ASSERT_TRUE(DecodeParam(QString(), &bytes));
    EXPECT_TRUE(bytes.isEmpty());
}

TEST(DecodeParam, RefusesTextThatIsNotBase64)
{
    // The swap moves characters but keeps the length and which characters occur, so none of these
    // can turn into valid base64.
    const QString garbage[] = {
        QStringLiteral("abc"),      // not a multiple of four
        QStringLiteral("Zg=a"),     // data after the padding
        QStringLiteral("===="),     // padding only
        QStringLiteral("Zm9v!mFy"), // a stray character
        QStringLiteral("中文中文"), // not ASCII
    };
    for (const QString& text : garbage) {
        QByteArray bytes;
        EXPECT_FALSE(DecodeParam(text, &bytes)) << text.toStdString();
    }
}

// A request's field as it goes on the wire: the name as the service spells it, "=", and
// the encoded value with nothing escaped (the login and statistics bodies are sent so).
TEST(EncodedField, IsTheNameThenTheEncodedValue)
{
    using namespace zorvane::protocol;
    // "abc" gives "JjYW", as in EncodeParam's cases, appended right after the field's spelling and
    // "=".
    EXPECT_EQ(encodedField(kLoginNameField, QStringLiteral("abc")),
              QStringLiteral("UserName=JjYW"));
    // An empty value leaves just the name and "=".
    EXPECT_EQ(encodedField(kLoginPasswordField, QString()), QStringLiteral("Password="));
    // The value's own leading padding follows the separator unescaped, hence three "=" in a row.
    EXPECT_EQ(encodedField(kSearchTypeField, QStringLiteral("1")), QStringLiteral("GetType===MQ"));
    EXPECT_EQ(encodedField(kReportAppField, QStringLiteral("Kestrune")),
              QStringLiteral("AppName=J1bmU=S2VzdH"));
    EXPECT_EQ(encodedField(kSearchWordsField, QStringLiteral("中文")),
              QStringLiteral("Value1=xA==1tDO"));
}

} // namespace
