// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/domain/RequestRate.h"

#include <algorithm>

#include "server/domain/ClientAddress.h"

namespace zorvane::server {

// A negative `perMinute` is clamped to 0, which take() refuses. `maxAddresses` is at least 1, so
// eviction always leaves room for the new address. Example: perMinute 30 gives a capacity of 30
// tokens, earned back at 0.5 a second.
RequestRate::RequestRate(std::int64_t perMinute, std::size_t maxAddresses)
    : m_capacity(static_cast<double>(std::max<std::int64_t>(perMinute, 0))),
      m_perSecond(m_capacity / 60.0), m_maxAddresses(std::max<std::size_t>(maxAddresses, 1))
{}

RequestRate::Bucket& RequestRate::bucketOf(const std::string& subject, double now)
{
    auto found = m_buckets.find(subject);
    if (found == m_buckets.end()) {
        // The map is full: the back of m_byUse, the address used longest ago, is erased before the
        // new one is added.
        if (m_buckets.size() >= m_maxAddresses) {
            // The least recently seen address has earned back the most: forgetting it
            // gives it no more than it would have had.
            m_buckets.erase(m_byUse.back());
            m_byUse.pop_back();
        }
        m_byUse.push_front(subject);
        // A new address starts with a full bucket; its `age` points at the list node just pushed,
        // so eviction and splicing find it in constant time.
        found = m_buckets.emplace(subject, Bucket{m_capacity, now, m_byUse.begin()}).first;
    } else {
        // Moves the existing node to the front without copying; list iterators stay valid across
        // splice, so `age` needs no update.
        m_byUse.splice(m_byUse.begin(), m_byUse, found->second.age);
    }
    Bucket& bucket = found->second;
    // Refills only when time has moved forward, so an earlier `now` from a racing caller never
    // takes tokens away. Example: 10 s since `at` at 0.5 a second adds 5 tokens, capped at
    // capacity.
    if (now > bucket.at) {
        bucket.tokens = std::min(m_capacity, bucket.tokens + (now - bucket.at) * m_perSecond);
        bucket.at = now;
    }
    return bucket;
}

bool RequestRate::take(std::string_view address, double nowSeconds)
{
    // Checked before the lock; it also keeps waitSeconds() from dividing by a zero m_perSecond.
    if (m_capacity <= 0) {
        return false;
    }
    const std::lock_guard lock(m_mutex);
    Bucket& bucket = bucketOf(limitSubject(address), nowSeconds);
    if (bucket.tokens < 1) {
        return false;
    }
    bucket.tokens -= 1;
    return true;
}

double RequestRate::waitSeconds(std::string_view address, double nowSeconds)
{
    if (m_capacity <= 0) {
        return 60;
    }
    const std::lock_guard lock(m_mutex);
    const Bucket& bucket = bucketOf(limitSubject(address), nowSeconds);
    // Asking also creates a full bucket for an unseen address, which answers 0. Example: 0.25
    // tokens at 0.5 a second gives (1 − 0.25) / 0.5 = 1.5 s.
    return bucket.tokens >= 1 ? 0 : (1 - bucket.tokens) / m_perSecond;
}

} // namespace zorvane::server
