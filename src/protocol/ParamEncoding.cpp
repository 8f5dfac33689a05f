// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/ParamEncoding.h"

#include "protocol/CodePage.h"
#include "protocol/QtText.h"

namespace {

// Each character's index in this string is its 6-bit value, so kAlphabet[v] encodes v and
// base64Value is the inverse lookup.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// put counts the characters of the current line and adds CR LF after the 76th, also after the very
// last character when the output length is a multiple of 76 (57 input bytes give 76 characters and
// then CR LF).
constexpr int kLineLength = 76;
constexpr qsizetype kMaxSwap = 10;

/// Exchanges the first and the last N characters, N = half the length but at most 10.
/// Applying it twice gives the text back.
QString swapHeadAndTail(const QString& text)
{
    // Example "ABCDE": n = min(2, 10) = 2, so right(2) "DE" + mid(2, 1) "C" + left(2) "AB" gives
    // "DECAB", and a second swap gives "ABCDE" again; an odd middle character stays in place, and
    // texts under two characters come back unchanged.
    const qsizetype length = text.size();
    const qsizetype n = std::min(length / 2, kMaxSwap);
    return text.right(n) + text.mid(n, length - 2 * n) + text.left(n);
}

/// Value of a base64 character, -1 for anything else.
int base64Value(char16_t c)
{
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

} // namespace

QString EncodeBase64(const QByteArray& bytes)
{
    QString out;
    // Capacity hint only: four characters per full 3-byte group, two for each CR LF (one per 57
    // bytes), and four for the final partial group.
    out.reserve(bytes.size() / 3 * 4 + bytes.size() / 57 * 2 + 4);
    int lineCount = 0;
    const auto put = [&](char c) {
        out.append(QLatin1Char(c));
        if (++lineCount == kLineLength) {
            out.append(QLatin1String("\r\n"));
            lineCount = 0;
        }
    };
    // Read as unsigned so that bytes of 0x80 and above do not sign-extend when shifted into the
    // 24-bit group.
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    for (; i + 3 <= size; i += 3) {
        // Three bytes make one 24-bit group cut into four 6-bit indices, e.g. 0x4D 0x61 0x6E gives
        // group 0x4D616E and the indices 19, 22, 5, 46, that is "TWFu".
        const unsigned group = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        put(kAlphabet[(group >> 18) & 0x3F]);
        put(kAlphabet[(group >> 12) & 0x3F]);
        put(kAlphabet[(group >> 6) & 0x3F]);
        put(kAlphabet[group & 0x3F]);
    }
    // One or two leftover bytes are padded with zero bits and the missing characters filled with
    // '='; an empty input gives an empty text.
    if (size - i == 2) {
        const unsigned group = (data[i] << 16) | (data[i + 1] << 8);
        put(kAlphabet[(group >> 18) & 0x3F]);
        put(kAlphabet[(group >> 12) & 0x3F]);
        put(kAlphabet[(group >> 6) & 0x3F]);
        put('=');
    } else if (size - i == 1) {
        const unsigned group = data[i] << 16;
        put(kAlphabet[(group >> 18) & 0x3F]);
        put(kAlphabet[(group >> 12) & 0x3F]);
        put('=');
        put('=');
    }
    return out;
}

QString EncodeParam(const QString& text)
{
    // The order is text to ANSI bytes, then base64, then the swap; DecodeParam undoes the last two
    // in reverse.
    return swapHeadAndTail(EncodeBase64(zorvane::protocol::toAnsi(text)));
}

bool DecodeParam(const QString& encoded, QByteArray* bytes)
{
    // The swap must be undone before CR and LF are removed, because it was applied to the text
    // with the line breaks in it, and removing them first would shift the positions being swapped
    // back.
    QString base64 = swapHeadAndTail(encoded);
    base64.remove(QLatin1Char('\r'));
    base64.remove(QLatin1Char('\n'));
    // An empty text passes this check and decodes to no bytes with true.
    if (base64.size() % 4 != 0) {
        return false;
    }
    QByteArray decoded;
    decoded.reserve(base64.size() / 4 * 3);
    for (qsizetype i = 0; i < base64.size(); i += 4) {
        const bool last = i + 4 == base64.size();
        int values[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char16_t c = base64[i + k].unicode();
            values[k] = base64Value(c);
            // '=' counts as padding only at position 2 or 3 of the last group; anywhere else it
            // has value -1 and fails, and a real character after a '=' fails through padding > 0,
            // so "AB=C" is refused.
            if (c == '=' && last && k >= 2) {
                values[k] = 0;
                ++padding;
            } else if (values[k] < 0 || padding > 0) {
                return false; // a stray character, or data after the padding
            }
        }
        // Padding decides how many of the group's three bytes are real: none gives 3, one gives 2,
        // two gives 1.
        const unsigned group = (values[0] << 18) | (values[1] << 12) | (values[2] << 6) | values[3];
        decoded.append(static_cast<char>(group >> 16));
        if (padding < 2) {
            decoded.append(static_cast<char>((group >> 8) & 0xFF));
        }
        if (padding < 1) {
            decoded.append(static_cast<char>(group & 0xFF));
        }
    }
    // A null pointer only validates; on failure *bytes is never written.
    if (bytes != nullptr) {
        *bytes = decoded;
    }
    return true;
}

QString zorvane::protocol::encodedField(std::string_view name, const QString& value)
{
    // The value is appended as EncodeParam returns it, with its '+', '/' and '=' left as they are.
    return toQString(name) + QLatin1Char('=') + EncodeParam(value);
}
