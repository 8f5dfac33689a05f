// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Encoding of every value sent to the maker's services: the value's 8-bit text (code
// page 936) in base64 with CR LF after every 76 characters, then head and tail swapped.
// ClientParamDecoding.h turns such a value back into text on the receiving side.

#include <string_view>

#include <QByteArray>
#include <QString>

/// Base64 (RFC 4648 alphabet) with CR LF after every 76 output characters.
QString EncodeBase64(const QByteArray& bytes);

/// Encodes a value for the maker's services; pure, never fails.
QString EncodeParam(const QString& text);

/// Inverse of EncodeParam up to the 8-bit step: swaps head and tail back and decodes
/// the base64 (CR LF ignored). Returns false on text that is not valid base64.
bool DecodeParam(const QString& encoded, QByteArray* bytes);

namespace zorvane::protocol {

/// One field of a request to the maker's services: `name` (a field of Services.h), "="
/// and the value encoded by EncodeParam.
QString encodedField(std::string_view name, const QString& value);

} // namespace zorvane::protocol
