#include "server/domain/Importer.h"

#include <exception>
#include <ios>
#include <string_view>
#include <system_error>

#include "server/domain/Catalogue.h"
#include "server/domain/Ed2kLink.h"
#include "server/domain/Utf8.h"
#include "server/storage/SqliteConnection.h"
#include "server/storage/SqliteTransaction.h"

namespace zorvane::server {

namespace {

constexpr std::int64_t kBatch = 5000;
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

/// The counts of one batch, added to the report when the batch is committed.
struct Batch
{
    std::int64_t added = 0;
    std::int64_t alreadyPresent = 0;
    std::int64_t links = 0;
};

} // namespace

ImportReport importLinks(std::istream& input, SqliteConnection& connection)
{
    ImportReport report;
    Catalogue catalogue(connection);
    std::optional<SqliteTransaction> transaction;
    Batch batch;
    std::int64_t number = 0;
    std::string line;
    const auto commit = [&] {
        transaction->commit();
        transaction.reset();
        report.added += batch.added;
        report.alreadyPresent += batch.alreadyPresent;
        batch = {};
    };
    const ExceptionMask mask(input, std::ios::badbit);
    try {
        while (true) {
            try {
                if (!std::getline(input, line)) {
                    break;
                }
            } catch (const std::ios_base::failure& error) {
                report.failure = ImportReport::Problem{number + 1, readError(error)};
                return report;
            }
            ++number;
            std::string_view text = line;
            if (number == 1 && text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
                text.remove_prefix(kByteOrderMark.size());
            }
            const std::string trimmed = utf8::trim(text);
            if (trimmed.empty() || trimmed.front() == '#') {
                continue;
            }
            const Ed2kParseResult parsed = parseEd2kLink(trimmed);
            if (!parsed.link) {
                report.invalid.push_back({number, parsed.error});
                continue;
            }
            if (!transaction) {
                transaction.emplace(connection);
            }
            if (catalogue.add(*parsed.link) == Catalogue::AddOutcome::Added) {
                ++batch.added;
            } else {
                ++batch.alreadyPresent;
            }
            if (++batch.links == kBatch) {
                commit();
            }
        }
        if (transaction) {
            commit();
        }
    } catch (const std::exception& error) {
        report.failure =
            ImportReport::Problem{number, std::string("cannot store: ") + error.what()};
    }
    return report;
}

} // namespace zorvane::server
