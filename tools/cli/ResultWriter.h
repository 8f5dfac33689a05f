// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Prints results on standard output as they come: one tab-separated line each, or the
// elements of one JSON array that finish() closes, each an object with the members
// "name", "size", "bytes" (a number, or null when the size is not known), "ed2k" and
// "url".

#include <optional>

#include <QString>

namespace zorvane::cli {

/// One result as the command line shows it.
struct ResultLine
{
    QString name;
    QString size;
    QString ed2k;
    QString url;
    std::optional<qint64> bytes; ///< the size in bytes, when known
};

class ResultWriter
{
public:
    explicit ResultWriter(bool json) : m_json(json) {}
    ResultWriter(const ResultWriter&) = delete;
    ResultWriter& operator=(const ResultWriter&) = delete;

    /// Prints one result at once (flushed, so a pipe sees it immediately).
    void write(const ResultLine& result);
    /// Ends the output; in JSON mode closes (or, with no result, prints) the array.
    void finish();

    int count() const { return m_count; }

private:
    bool m_json;
    bool m_finished = false;
    int m_count = 0;
};

/// Writes UTF-8 text to standard output and flushes it.
void PrintOut(const QString& text);
/// Writes "zorvane-cli: " + text + line break to standard error.
void PrintError(const QString& text);

} // namespace zorvane::cli
