// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A JSON picture of one parse: every tag, the typed lists, the document texts and every
// event in firing order. For debugging scrapes and for checking the parser against
// expected output.

#include <QByteArray>
#include <QString>

#include "core/html/THtmlParser.h"

namespace zorvane::html {

class HtmlDump
{
public:
    /// Parses AHtml with a fresh parser set to AMethod and AClosingTags and returns the
    /// JSON document (UTF-8, one tag and one event per line).
    static QByteArray Dump(const QString& AHtml, THtmlParseMethod AMethod, bool AClosingTags);

    /// AText as a JSON string literal: non-ASCII as UTF-8, control characters escaped.
    static QByteArray JsonString(const QString& AText);
};

} // namespace zorvane::html
