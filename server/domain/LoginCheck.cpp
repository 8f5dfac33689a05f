// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/domain/LoginCheck.h"

#include "server/domain/AccountRules.h"
#include "server/domain/Accounts.h"
#include "server/domain/LoginLimiter.h"
#include "server/domain/PasswordHash.h"
#include "server/domain/Utf8.h"
#include "server/storage/ConnectionPool.h"

namespace zorvane::server {

LoginCheck::LoginCheck(ConnectionPool& pool, LoginLimiter& limiter)
    : m_pool(pool), m_limiter(limiter), m_dummyHash(makeDummyHash())
{}

bool LoginCheck::logIn(std::string_view name, std::string_view password, std::string_view address,
                       std::int64_t now)
{
    // No account's name is empty, longer than that or holds a control character (NUL
    // included, which one engine would cut the name at): refused without a count.
    if (name.empty() || !utf8::isValid(name) || utf8::length(name) > kMaxNameLength ||
        utf8::hasControl(name)) {
        return false;
    }
    const auto attempt = m_limiter.begin(name, address, now);
    if (!attempt) {
        return false;
    }
    bool success = false;
    {
        const auto connection = m_pool.acquire();
        Accounts accounts(*connection);
        success = accounts.verifyWithEqualWork(name, password, m_dummyHash);
        if (success) {
            accounts.recordLogin(name, now);
        }
    }
    if (success) {
        m_limiter.succeeded(*attempt);
    }
    return success;
}

} // namespace zorvane::server
