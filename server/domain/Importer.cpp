// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/domain/Importer.h"

#include <exception>
#include <ios>
#include <limits>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "server/domain/Catalogue.h"
#include "server/domain/Ed2kLink.h"
#include "server/domain/Utf8.h"
#include "server/storage/Connection.h"
#include "server/storage/DatabaseError.h"
#include "server/storage/Transaction.h"

namespace zorvane::server {

namespace {

constexpr std::int64_t kBatch = 1000;

/// What is done with the links read.
enum class LinkAction
{
    Add,
    Remove,
};
/// Times a batch is stored when the database stays busy, each after the engine's wait.
constexpr int kBusyAttempts = 5;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

/// Restores the stream's exception mask when the import ends.
class ExceptionMask
{
public:
    ExceptionMask(std::istream& stream, std::ios::iostate mask)
        : m_stream(stream), m_saved(stream.exceptions())
    {
        m_stream.exceptions(mask);
    }
    ~ExceptionMask()
    {
        try {
            m_stream.exceptions(m_saved);
        } catch (...) {
            // The stream is broken already; the import has reported it.
        }
    }
    ExceptionMask(const ExceptionMask&) = delete;
    ExceptionMask& operator=(const ExceptionMask&) = delete;

private:
    std::istream& m_stream;
    std::ios::iostate m_saved;
};

/// "cannot read: <reason>", with the system's reason when the library gives one.
std::string readError(const std::ios_base::failure& error)
{
    const std::error_code code = error.code();
    if (code && code.category() != std::iostream_category()) {
        return "cannot read: " + code.message();
    }
    return std::string("cannot read: ") + error.what();
}

/// What reading one line gave.
enum class LineRead
{
    Line,    ///< a whole line (without its end) is in the buffer
    TooLong, ///< a line longer than the limit was passed over
    End,     ///< nothing more to read
};

/// Reads the next line into `line`, keeping at most ImportReport::kMaxLineBytes of it: a
/// longer one is passed over up to its end, never held. Throws std::ios_base::failure
/// when the stream breaks.
LineRead readLine(std::istream& input, std::string& line)
{
    line.resize(ImportReport::kMaxLineBytes + 1); // getline keeps one byte for its NUL
    input.getline(line.data(), static_cast<std::streamsize>(line.size()));
    const auto got = static_cast<std::size_t>(input.gcount());
    if (input.eof() || !input.fail()) {
        // A whole line, the last one perhaps without its end.
        const bool ended = !input.eof() || got > 0;
        line.resize(!input.eof() && got > 0 ? got - 1 : got); // without the '\n'
        input.clear(input.rdstate() & ~std::ios::failbit);
        return ended ? LineRead::Line : LineRead::End;
    }
    // The buffer filled before the line's end: pass over the rest of it.
    input.clear();
    input.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    line.clear();
    return LineRead::TooLong;
}

/// The links read since the last commit, with the lines they came from.
struct Batch
{
    std::vector<Ed2kLink> links;
    std::vector<std::int64_t> lines; ///< the line of each link
    std::int64_t firstLine = 0;
    std::int64_t lastLine = 0;
};

/// What a failure to store `batch` says: its lines (which of them was refused is not
/// known) and the reason.
std::string storeError(const Batch& batch, const char* reason)
{
    const std::string lines = batch.firstLine == batch.lastLine
                                  ? "the link of line " + std::to_string(batch.firstLine)
                                  : "the links of lines " + std::to_string(batch.firstLine) + "–" +
                                        std::to_string(batch.lastLine);
    return "cannot store " + lines + ": " + reason;
}

} // namespace

namespace {

/// Reads the links of `input` and hands them to the catalogue in batches: to add them,
/// or to remove them.
ImportReport processLinks(std::istream& input, Connection& connection, LinkAction action)
{
    ImportReport report;
    Catalogue catalogue(connection);
    Batch batch;
    // Stores the batch in one transaction; on failure nothing of it stays and the report
    // names its first line.
    const auto store = [&] {
        for (int attempt = 1;; ++attempt) {
            try {
                Transaction transaction(connection);
                if (action == LinkAction::Add) {
                    const std::int64_t added = catalogue.addBatch(batch.links);
                    transaction.commit();
                    report.added += added;
                    report.alreadyPresent += static_cast<std::int64_t>(batch.links.size()) - added;
                    break;
                }
                std::vector<std::int64_t> missing;
                for (std::size_t i = 0; i < batch.links.size(); ++i) {
                    if (!catalogue.remove(batch.links[i])) {
                        missing.push_back(batch.lines[i]);
                    }
                }
                transaction.commit();
                report.removed += static_cast<std::int64_t>(batch.links.size() - missing.size());
                report.notFound += static_cast<std::int64_t>(missing.size());
                for (const std::int64_t line : missing) {
                    if (report.notFoundLines.size() < ImportReport::kReportedProblems) {
                        report.notFoundLines.push_back(line);
                    }
                }
                break;
            } catch (const DatabaseError& error) {
                if (error.busy() && attempt < kBusyAttempts) {
                    continue; // the server's writes went first; the engine waited already
                }
                report.failure =
                    ImportReport::Problem{batch.firstLine, storeError(batch, error.what())};
                return false;
            } catch (const std::exception& error) {
                report.failure =
                    ImportReport::Problem{batch.firstLine, storeError(batch, error.what())};
                return false;
            }
        }
        batch.links.clear();
        batch.lines.clear();
        return true;
    };
    const auto invalid = [&](std::int64_t number, std::string reason) {
        ++report.invalidCount;
        if (report.invalid.size() < ImportReport::kReportedProblems) {
            report.invalid.push_back({number, std::move(reason)});
        }
    };
    const ExceptionMask mask(input, std::ios::badbit);
    std::int64_t number = 0;
    std::string line;
    try {
        batch.links.reserve(kBatch);
        while (true) {
            LineRead read = LineRead::End;
            try {
                read = readLine(input, line);
            } catch (const std::ios_base::failure& error) {
                // The links of the open batch are not stored.
                report.failure = ImportReport::Problem{number + 1, readError(error)};
                return report;
            }
            if (read == LineRead::End) {
                break;
            }
            ++number;
            if (read == LineRead::TooLong) {
                invalid(number, "line longer than " + std::to_string(ImportReport::kMaxLineBytes) +
                                    " bytes");
                continue;
            }
            std::string_view text = line;
            if (number == 1 && text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
                text.remove_prefix(kByteOrderMark.size());
            }
            const std::string trimmed = utf8::trim(text);
            if (trimmed.empty() || trimmed.front() == '#') {
                continue;
            }
            Ed2kParseResult parsed = parseEd2kLink(trimmed);
            if (!parsed.link) {
                invalid(number, std::move(parsed.error));
                continue;
            }
            if (batch.links.empty()) {
                batch.firstLine = number;
            }
            batch.lastLine = number;
            batch.links.push_back(std::move(*parsed.link));
            batch.lines.push_back(number);
            if (static_cast<std::int64_t>(batch.links.size()) == kBatch && !store()) {
                return report;
            }
        }
    } catch (const std::exception& error) {
        // Out of memory while reading: the open batch is not stored.
        report.failure =
            ImportReport::Problem{number, std::string("cannot import: ") + error.what()};
        return report;
    }
    if (!batch.links.empty()) {
        store();
    }
    return report;
}

} // namespace

ImportReport importLinks(std::istream& input, Connection& connection)
{
    return processLinks(input, connection, LinkAction::Add);
}

ImportReport removeLinks(std::istream& input, Connection& connection)
{
    return processLinks(input, connection, LinkAction::Remove);
}

} // namespace zorvane::server
