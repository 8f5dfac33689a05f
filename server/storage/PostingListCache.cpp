// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/storage/PostingListCache.h"

#include <utility>

namespace zorvane::server {

namespace {

/// Terms noted as too long at one state, at most: each is a short text.
constexpr std::size_t kMaxTooLong = 4096;

} // namespace

PostingListCache::PostingListCache(std::size_t maxBytes) : m_lists(maxBytes)
{}

std::size_t PostingListCache::costOf(const std::string& term, const std::vector<ReadBlock>& blocks)
{
    // The entry and the term, the list and its blocks, and the bytes the blocks own.
    std::size_t bytes = ByteBoundLru<std::string, List>::kEntryOverhead + 2 * term.capacity() +
                        sizeof(std::vector<ReadBlock>) + blocks.capacity() * sizeof(ReadBlock);
    for (const ReadBlock& block : blocks) {
        // A deltas string whose capacity fits within sizeof(std::string) adds nothing beyond the
        // ReadBlock already counted.
        if (block.deltas.capacity() > sizeof(std::string)) {
            bytes += block.deltas.capacity();
        }
    }
    return bytes;
}

// States compare by version, then segment: with {5, 12} kept, {5, 13} is newer and clears all
// lists and too-long notes, while {4, 99} is older and is refused.
bool PostingListCache::adopt(const IndexState& state)
{
    if (state < m_state) {
        return false;
    }
    if (state > m_state) {
        m_lists.clear();
        m_tooLong.clear();
        m_state = state;
    }
    return true;
}

PostingListCache::Found PostingListCache::find(const IndexState& state, const std::string& term)
{
    const std::lock_guard lock(m_mutex);
    // With no room or an older state, `unkept` tells the caller that reading the whole list would
    // be wasted, since keep would drop it.
    if (m_lists.maxBytes() == 0 || !adopt(state)) {
        ++m_misses;
        return {nullptr, false, true};
    }
    // A term noted too long is answered before the lists and counts as a miss.
    if (m_tooLong.count(term) != 0) {
        ++m_misses;
        return {nullptr, true, false};
    }
    const List* kept = m_lists.find(term);
    if (kept == nullptr) {
        ++m_misses;
        return {};
    }
    ++m_hits;
    return {*kept, false, false};
}

void PostingListCache::keep(const IndexState& state, const std::string& term, List list)
{
    if (!list) {
        return;
    }
    // The cost is worked out before taking the lock, so the lock is held only for the insert.
    const std::size_t bytes = costOf(term, *list);
    const std::lock_guard lock(m_mutex);
    if (adopt(state)) {
        m_lists.keep(term, std::move(list), bytes);
    }
}

void PostingListCache::keepTooLong(const IndexState& state, const std::string& term)
{
    const std::lock_guard lock(m_mutex);
    // The notes stop at kMaxTooLong terms; any term past that is simply not noted and will be
    // looked up again.
    if (m_lists.maxBytes() > 0 && adopt(state) && m_tooLong.size() < kMaxTooLong) {
        m_tooLong.insert(term);
    }
}

CacheUse PostingListCache::use() const
{
    const std::lock_guard lock(m_mutex);
    return {m_lists.size(), m_lists.bytes(), m_hits, m_misses};
}

} // namespace zorvane::server
