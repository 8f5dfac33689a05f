// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Limits failed logins within a sliding window, per (user name, client address) and per
// client address: a guesser at one address is stopped without locking the account for
// everyone else. Every attempt is recorded as a failure before the password is checked
// (so that parallel attempts cannot slip past the count) and forgotten when it succeeds.
// The counts live in the database, shared by every server process on it. Thread-safe.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace zorvane::server {

class ConnectionPool;

class LoginLimiter
{
public:
    /// An attempt that has been counted as a failure.
    class Attempt
    {
    public:
        explicit Attempt(std::vector<std::int64_t> events) : m_events(std::move(events)) {}
        const std::vector<std::int64_t>& events() const { return m_events; }

    private:
        std::vector<std::int64_t> m_events;
    };

    LoginLimiter(ConnectionPool& pool, int maxFailures = 10, std::int64_t windowSeconds = 60);

    /// Counts an attempt of `user` from `address` at `now` (unix seconds) as a failure;
    /// nullopt, counting nothing, while the pair or the address has used up its failures.
    std::optional<Attempt> begin(std::string_view user, std::string_view address, std::int64_t now);

    /// The attempt succeeded: it no longer counts.
    void succeeded(const Attempt& attempt);

    /// True while `user` from `address` may try (records nothing).
    bool allowed(std::string_view user, std::string_view address, std::int64_t now) const;

    /// Forgets the failed attempts counted for `user` from any address (the account is
    /// deleted); the counts per address stay.
    void forgetUser(std::string_view user);

    /// Counts one failed attempt (as begin() without success).
    void recordFailure(std::string_view user, std::string_view address, std::int64_t now);

private:
    void sweep(std::int64_t now);

    ConnectionPool& m_pool;
    const int m_maxFailures;
    const std::int64_t m_window;
    std::atomic<std::int64_t> m_nextSweep{0};
};

} // namespace zorvane::server
