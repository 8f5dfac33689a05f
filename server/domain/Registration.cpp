// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/domain/Registration.h"

#include "server/domain/AccountRules.h"
#include "server/domain/Accounts.h"
#include "server/domain/ClientAddress.h"
#include "server/storage/ConnectionPool.h"

namespace zorvane::server {

namespace {

constexpr std::int64_t kHour = 3600;

} // namespace

// Counts go to an EventLimit named "register-address" that reaches the database through the pool
// and has a window of kHour (3600) seconds, so each address gets `perHour` counted registrations
// per hour.
Registration::Registration(ConnectionPool& pool, std::int64_t perHour)
    : m_pool(pool), m_limit(pool, "register-address", perHour, kHour)
{}

bool Registration::open(std::string_view address, std::int64_t now) const
{
    return m_limit.wouldAllow(limitSubject(address), now);
}

Registration::Outcome Registration::submit(std::string_view name, std::string_view password,
                                           std::string_view confirmation, std::string_view address,
                                           std::int64_t now)
{
    // The rules are checked before the limit is touched. An attempt refused by checkNewAccount
    // (any non-empty result) therefore uses up none of the address's registrations and costs no
    // hashing.
    if (!checkNewAccount(name, password, confirmation).empty()) {
        return Outcome::Refused;
    }
    if (!m_limit.take(limitSubject(address), now)) {
        return Outcome::TooMany;
    }
    const auto connection = m_pool.acquire();
    // Any result of add other than Added, a taken name among them, is answered Refused like a
    // broken rule. The registration stays counted against the address either way.
    return Accounts(*connection).add(name, password) == Accounts::AddOutcome::Added
               ? Outcome::Created
               : Outcome::Refused;
}

} // namespace zorvane::server
