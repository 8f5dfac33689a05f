// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/ClientParamDecoding.h"

#include <QByteArray>
#include <QString>

#include "protocol/CodePage.h"
#include "protocol/ParamEncoding.h"

namespace zorvane::protocol {

namespace {

// fromAnsi puts this character in place of each byte that starts no GBK character, so finding it
// marks the bytes as not GBK text.
constexpr char16_t kReplacement = u'\uFFFD';

bool isAscii(std::string_view text)
{
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<std::string> decodeClientParam(std::string_view encoded)
{
    // The client's encoding is base64 text, so any byte of 0x80 or above means the value is not in
    // that encoding. Rejecting it first also makes the Latin-1 conversion below lossless.
    if (!isAscii(encoded)) {
        return std::nullopt;
    }
    QByteArray bytes;
    const QString text =
        QString::fromLatin1(encoded.data(), static_cast<qsizetype>(encoded.size()));
    // DecodeParam reports failure when the text, after the head and tail are swapped back, is not
    // valid base64.
    if (!DecodeParam(text, &bytes)) {
        return std::nullopt;
    }
    const QString decoded = fromAnsi(bytes);
    if (decoded.contains(QChar(kReplacement))) {
        return std::nullopt;
    }
    return decoded.toStdString();
}

} // namespace zorvane::protocol
