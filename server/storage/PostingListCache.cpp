// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/storage/PostingListCache.h"

#include <utility>

namespace zorvane::server {

namespace {

/// Terms noted as too long at one state, at most: each is a short text.
constexpr std::size_t kMaxTooLong = 4096;

} // namespace

PostingListCache::PostingListCache(std::size_t maxBytes) : m_maxBytes(maxBytes)
{}

std::size_t PostingListCache::costOf(const std::string& term, const std::vector<ReadBlock>& blocks)
{
    // The entry, its place in the map and in the use list, the term twice, the blocks.
    std::size_t bytes = sizeof(Entry) + 96 + 2 * term.capacity() + sizeof(std::vector<ReadBlock>) +
                        blocks.capacity() * sizeof(ReadBlock);
    for (const ReadBlock& block : blocks) {
        if (block.deltas.capacity() > sizeof(std::string)) {
            bytes += block.deltas.capacity();
        }
    }
    return bytes;
}

bool PostingListCache::adopt(const IndexState& state)
{
    if (state < m_state) {
        return false;
    }
    if (state > m_state) {
        m_lists.clear();
        m_tooLong.clear();
        m_byUse.clear();
        m_bytes = 0;
        m_state = state;
    }
    return true;
}

PostingListCache::Found PostingListCache::find(const IndexState& state, const std::string& term)
{
    const std::lock_guard lock(m_mutex);
    if (m_maxBytes == 0 || !adopt(state)) {
        ++m_misses;
        return {};
    }
    if (m_tooLong.count(term) != 0) {
        ++m_misses;
        return {nullptr, true};
    }
    const auto kept = m_lists.find(term);
    if (kept == m_lists.end()) {
        ++m_misses;
        return {};
    }
    ++m_hits;
    m_byUse.splice(m_byUse.begin(), m_byUse, kept->second.use);
    return {kept->second.list, false};
}

void PostingListCache::keep(const IndexState& state, const std::string& term, List list)
{
    if (!list) {
        return;
    }
    const std::size_t bytes = costOf(term, *list);
    const std::lock_guard lock(m_mutex);
    if (bytes > m_maxBytes || !adopt(state) || m_lists.count(term) != 0) {
        return;
    }
    while (m_bytes + bytes > m_maxBytes && !m_byUse.empty()) {
        const auto oldest = m_lists.find(m_byUse.back());
        m_bytes -= oldest->second.bytes;
        m_lists.erase(oldest);
        m_byUse.pop_back();
    }
    m_byUse.push_front(term);
    m_lists.emplace(term, Entry{std::move(list), bytes, m_byUse.begin()});
    m_bytes += bytes;
}

void PostingListCache::keepTooLong(const IndexState& state, const std::string& term)
{
    const std::lock_guard lock(m_mutex);
    if (m_maxBytes > 0 && adopt(state) && m_tooLong.size() < kMaxTooLong) {
        m_tooLong.insert(term);
    }
}

PostingListCache::Use PostingListCache::use() const
{
    const std::lock_guard lock(m_mutex);
    return {m_lists.size(), m_bytes, m_hits, m_misses};
}

} // namespace zorvane::server
