// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The protocol's UTF-8 constants (Services.h, ResourceSite.h) as the client's Qt texts.

#include <string_view>

#include <QByteArray>
#include <QString>

namespace zorvane::protocol {

/// `utf8` as UTF-16 text.
inline QString toQString(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

/// `bytes` as they are (a copy).
inline QByteArray toQByteArray(std::string_view bytes)
{
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

} // namespace zorvane::protocol
