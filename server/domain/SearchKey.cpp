// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/domain/SearchKey.h"

#include <algorithm>
#include <memory>
#include <opencc/opencc.h>
#include <stdexcept>

#include <QChar>
#include <QList>
#include <QString>

#include "server/domain/Utf8.h"

namespace zorvane::server {

namespace {

/// Traditional to simplified Chinese. The converter reads its dictionaries once, on
/// first use; converting is const and may run on many threads at once.
const opencc::SimpleConverter& traditionalToSimplified()
{
    // A function-local static is initialised once, thread-safely, on the first call, so the
    // dictionaries load only when a non-ASCII text is first keyed.
    static const opencc::SimpleConverter converter(OPENCC_DEFAULT_CONFIG_TRAD_TO_SIMP);
    return converter;
}

// True for the categories whose characters are dropped from the key and split it into words.
// Letters, digits, marks and symbols are kept.
bool isRemoved(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
    case QChar::Other_Control:
    case QChar::Other_Format:
        return true;
    default:
        return false;
    }
}

// Encodes one code point as 1 to 4 UTF-8 bytes, chosen by its range. Example: U+4E2D is below
// 0x10000 and becomes E4 B8 AD: 0xE0|0x4, 0x80|0x38, 0x80|0x2D.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

/// Splits `characters` into words at the removed characters; `append` adds a kept one
/// to the word it belongs to.
template <typename Characters, typename Append>
std::vector<std::string> splitAtRemoved(const Characters& characters, Append append)
{
    std::vector<std::string> words;
    std::string current;
    for (const auto c : characters) {
        if (isRemoved(static_cast<char32_t>(c))) {
            if (!current.empty()) {
                // A moved-from string is valid but unspecified, so it is cleared before the next
                // word is built in it.
                words.push_back(std::move(current));
                current.clear();
            }
        } else {
            append(current, static_cast<char32_t>(c));
        }
    }
    if (!current.empty()) {
        words.push_back(std::move(current));
    }
    return words;
}

/// Printable ASCII only: NFKC and OpenCC leave it alone and case folding is lower case.
bool isPlainAscii(std::string_view text)
{
    // Empty text passes, since all_of over nothing is true, and gives no words. Tabs, newlines and
    // any byte of 0x80 or above send the text down the full path.
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

} // namespace

std::vector<std::string> searchKeyWords(std::string_view text)
{
    // For printable ASCII, lowering A–Z by hand gives the same key as the full path, without Qt or
    // OpenCC.
    if (isPlainAscii(text)) {
        return splitAtRemoved(text, [](std::string& word, char32_t c) {
            word += static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
        });
    }
    // Splitting comes after normalising, folding and converting, so characters that NFKC turns
    // into punctuation or spaces (a fullwidth comma becomes ',') are removed as well.
    const QString folded = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
                               .normalized(QString::NormalizationForm_KC)
                               .toCaseFolded();
    const QByteArray utf8 = folded.toUtf8();
    const std::string simplified =
        traditionalToSimplified().Convert(utf8.constData(), static_cast<size_t>(utf8.size()));
    // toUcs4 yields whole code points, so isRemoved sees each character once and appendUtf8 writes
    // the kept ones back as UTF-8.
    return splitAtRemoved(
        QString::fromUtf8(simplified.data(), static_cast<qsizetype>(simplified.size())).toUcs4(),
        appendUtf8);
}

std::string searchKey(std::string_view text)
{
    std::string key;
    for (const auto& word : searchKeyWords(text)) {
        key += word;
    }
    return key;
}

std::vector<std::string> keywordKeys(std::string_view keywords, std::size_t maxWords)
{
    std::vector<std::string> keys;
    for (const auto& word : utf8::words(keywords)) {
        // Checked before each word, so at most `maxWords` keys are kept, and `maxWords` 0 gives an
        // empty result.
        if (keys.size() == maxWords) {
            break;
        }
        // Each typed word is keyed as a whole: "a-b" gives the single key "ab", not two keys. A
        // word made only of removed characters keys to empty and is skipped.
        std::string key = searchKey(word);
        if (!key.empty() && std::find(keys.begin(), keys.end(), key) == keys.end()) {
            keys.push_back(std::move(key));
        }
    }
    return keys;
}

} // namespace zorvane::server
