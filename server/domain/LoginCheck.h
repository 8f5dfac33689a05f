// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The login service's decision: does this name and password, sent from this address,
// log in? Names longer than any account's, or holding a control character, are refused at
// once (they can name no account and are not worth a count); every other attempt is counted by the
// limiter before the password is checked, and costs one Argon2id check whether the account exists
// or not, so the answer time does not tell which names have accounts. Thread-safe.

#include <cstdint>
#include <string>
#include <string_view>

namespace zorvane::server {

class ConnectionPool;
class LoginLimiter;

class LoginCheck
{
public:
    /// Makes the dummy hash once (one Argon2id hashing).
    LoginCheck(ConnectionPool& pool, LoginLimiter& limiter);

    /// True when the login succeeds; `now` in unix seconds.
    bool logIn(std::string_view name, std::string_view password, std::string_view address,
               std::int64_t now);

private:
    ConnectionPool& m_pool;
    LoginLimiter& m_limiter;
    const std::string m_dummyHash;
};

} // namespace zorvane::server
