// SPDX-License-Identifier: GPL-3.0-or-later
#include "ResultSelection.h"

#include <algorithm>
#include <utility>

#include "core/session/MergeKey.h"
#include "core/session/ResultOrder.h"

namespace zorvane::cli {

namespace {

bool largerFirst(const ResultLine& a, const ResultLine& b)
{
    return LargerFirst(a.bytes, b.bytes);
}

bool byName(const ResultLine& a, const ResultLine& b)
{
    return NameBefore(a.name, b.name);
}

} // namespace

QString MergeKey(const ResultLine& result)
{
    return ResultMergeKey(result.ed2k, result.url);
}

std::vector<ResultLine> ResultSelection::offer(const ResultLine& result)
{
    // The limit is checked first. full() is false whenever a sort holds results back, so a sorted
    // run collects every passing result and cuts to the limit only in finish().
    if (full() || !passesFilters(result)) {
        return {};
    }
    if (m_options.unique) {
        const QString key = MergeKey(result);
        // Results with an empty key are never recorded, so none of them is dropped as a duplicate.
        if (!key.isEmpty()) {
            // Deduplication runs after the filters, so a result that fails them is not recorded
            // and a later duplicate that passes is still kept.
            if (m_seen.contains(key)) {
                return {};
            }
            m_seen.insert(key);
        }
    }
    if (holdsBack()) {
        m_held.push_back(result);
        return {};
    }
    ++m_givenOut;
    return {result};
}

std::vector<ResultLine> ResultSelection::finish()
{
    // std::exchange empties m_held, so a second finish() returns nothing.
    std::vector<ResultLine> held = std::exchange(m_held, {});
    if (m_options.sort == SortOrder::Size) {
        // Stable sorts keep arrival order among results that compare equal.
        std::stable_sort(held.begin(), held.end(), largerFirst);
    } else if (m_options.sort == SortOrder::Name) {
        std::stable_sort(held.begin(), held.end(), byName);
    }
    if (m_options.limit) {
        // With limit 5 and nothing given out (sorted mode), room is 5 and seven held results are
        // cut to five; std::max keeps room at zero rather than negative before the size_t
        // conversion.
        const auto room = static_cast<std::size_t>(std::max(*m_options.limit - m_givenOut, 0));
        if (held.size() > room) {
            held.resize(room);
        }
    }
    m_givenOut += static_cast<int>(held.size());
    return held;
}

bool ResultSelection::full() const
{
    return !holdsBack() && m_options.limit && m_givenOut >= *m_options.limit;
}

bool ResultSelection::passesFilters(const ResultLine& result) const
{
    // A result of unknown size fails either bound whenever that bound is set.
    if (m_options.minSize && (!result.bytes || *result.bytes < *m_options.minSize)) {
        return false;
    }
    if (m_options.maxSize && (!result.bytes || *result.bytes > *m_options.maxSize)) {
        return false;
    }
    return m_nameFilter.acceptsName(result.name);
}

} // namespace zorvane::cli
