// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/domain/LoginLimiter.h"

#include <string>

#include "server/domain/ClientAddress.h"
#include "server/domain/Utf8.h"
#include "server/storage/ConnectionPool.h"
#include "server/storage/LimitStore.h"

namespace zorvane::server {

namespace {

constexpr std::string_view kPairScope = "login-user-address";
constexpr std::string_view kAddressScope = "login-address";
constexpr std::int64_t kSweepEverySeconds = 600;

/// The pair's subject: the address, a blank (never part of an address or a name
/// refused as too long), and the name folded as account names compare.
std::string pairSubject(std::string_view user, const std::string& address)
{
    // For example, subject "S" and user "Bob" give "S bob". forgetUser matches on what follows the
    // first blank, so the subject must hold no blank.
    return address + " " + utf8::asciiLower(user);
}

} // namespace

LoginLimiter::LoginLimiter(ConnectionPool& pool, int maxFailures, std::int64_t windowSeconds)
    : m_pool(pool), m_maxFailures(maxFailures), m_window(windowSeconds)
{}

std::optional<LoginLimiter::Attempt> LoginLimiter::begin(std::string_view user,
                                                         std::string_view address, std::int64_t now)
{
    // Sweeping removes old events of subjects that never come back; it runs at most once per
    // interval.
    sweep(now);
    const std::string subject = limitSubject(address);
    const std::string pair = pairSubject(user, subject);
    const std::int64_t since = now - m_window;
    const auto connection = m_pool.acquire();
    // Both scopes go in one call with the same limit and window: the attempt is either recorded in
    // both or, when either is full, in neither.
    auto events = LimitStore(*connection)
                      .recordIfUnder({{kPairScope, pair, m_maxFailures, since},
                                      {kAddressScope, subject, m_maxFailures, since}},
                                     now);
    if (!events) {
        return std::nullopt;
    }
    // The values recordIfUnder returned are kept so that succeeded() can pass exactly these to
    // forget.
    return Attempt(std::move(*events));
}

void LoginLimiter::succeeded(const Attempt& attempt)
{
    const auto connection = m_pool.acquire();
    // Only this attempt's records go; the failures counted before it within the window still
    // count.
    LimitStore(*connection).forget(attempt.events());
}

bool LoginLimiter::allowed(std::string_view user, std::string_view address, std::int64_t now) const
{
    const std::string subject = limitSubject(address);
    const std::int64_t since = now - m_window;
    const auto connection = m_pool.acquire();
    const LimitStore store(*connection);
    // Both counts must be under the limit, the same two scopes that begin checks.
    return store.count({kPairScope, pairSubject(user, subject), m_maxFailures, since}) <
               m_maxFailures &&
           store.count({kAddressScope, subject, m_maxFailures, since}) < m_maxFailures;
}

void LoginLimiter::forgetUser(std::string_view user)
{
    const auto connection = m_pool.acquire();
    // Matching the part after the first blank removes this folded name's pair records for every
    // address; the per-address scope is left untouched.
    LimitStore(*connection).forgetSubjectsAfterFirstBlank(kPairScope, utf8::asciiLower(user));
}

void LoginLimiter::recordFailure(std::string_view user, std::string_view address, std::int64_t now)
{
    // The Attempt is dropped, so its events are never forgotten; when either scope is full,
    // nothing is recorded.
    begin(user, address, now);
}

void LoginLimiter::sweep(std::int64_t now)
{
    std::int64_t due = m_nextSweep.load();
    // Only the thread whose compare-exchange moves the due time forward deletes, and the first
    // call always sweeps because the due time starts at 0.
    if (now < due || !m_nextSweep.compare_exchange_strong(due, now + kSweepEverySeconds)) {
        return;
    }
    const auto connection = m_pool.acquire();
    LimitStore store(*connection);
    store.forgetOlder(kPairScope, now - m_window);
    store.forgetOlder(kAddressScope, now - m_window);
}

} // namespace zorvane::server
