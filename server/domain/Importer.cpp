#include "server/domain/Importer.h"

#include <optional>
#include <string_view>

#include "server/domain/Catalogue.h"
#include "server/domain/Ed2kLink.h"
#include "server/domain/Utf8.h"
#include "server/storage/Connection.h"
#include "server/storage/Transaction.h"

namespace zorvane::server {

namespace {

constexpr std::int64_t kBatch = 5000;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

} // namespace

ImportReport importLinks(std::istream& input, Connection& connection)
{
    ImportReport report;
    Catalogue catalogue(connection);
    std::optional<Transaction> transaction;
    std::int64_t inBatch = 0;
    std::int64_t number = 0;
    std::string line;
    while (std::getline(input, line)) {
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
            ++report.added;
        } else {
            ++report.alreadyPresent;
        }
        if (++inBatch == kBatch) {
            transaction->commit();
            transaction.reset();
            inBatch = 0;
        }
    }
    if (transaction) {
        transaction->commit();
    }
    return report;
}

} // namespace zorvane::server
