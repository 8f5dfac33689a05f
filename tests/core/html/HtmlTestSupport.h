// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Helpers shared by the HTML parser tests.

#include <string>

#include <QString>

#include "core/html/THtmlParser.h"

namespace zorvane::html::test {

/// The JSON dump of a parse of the UTF-8 text `html`.
std::string DumpOf(const std::string& html, THtmlParseMethod method = pmTagsOnly,
                   bool closing = false);

/// The contents of a file below the fixture folder; empty when it cannot be read.
QByteArray ReadFixture(const QString& name);

/// A test case title made fit for a GoogleTest name (letters and digits, '_' for the rest).
std::string TestName(const char* title);

/// The text repeated `count` times.
QString Repeated(const QString& text, int count);

} // namespace zorvane::html::test
