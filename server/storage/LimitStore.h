// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The state of the abuse limits, kept in the database so that every server process on
// it shares the same counts: events in sliding windows (login attempts, registrations,
// usage reports) and daily allowances (detail pages, search results). Each count has a
// scope (which limit) and a subject (whose: an address, a name and an address).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::server {

class Connection;

class LimitStore
{
public:
    /// One window to check: at most `limit` events of (scope, subject) after `since`.
    struct Window
    {
        std::string_view scope;
        std::string_view subject;
        std::int64_t limit = 0;
        std::int64_t since = 0; ///< unix seconds; events at or before it no longer count
    };

    explicit LimitStore(Connection& connection);

    /// In one transaction: when every window holds fewer events than its limit, records
    /// one event at `now` in each and returns their ids; otherwise records nothing and
    /// returns nullopt. Events that have left their window are deleted on the way.
    std::optional<std::vector<std::int64_t>> recordIfUnder(const std::vector<Window>& windows,
                                                           std::int64_t now);

    /// Number of events of the window (read only).
    std::int64_t count(const Window& window) const;

    /// Deletes the events with these ids (an attempt that turned out well).
    void forget(const std::vector<std::int64_t>& ids);

    /// Deletes every event of `scope` at or before `before`.
    void forgetOlder(std::string_view scope, std::int64_t before);

    /// Deletes every event of `scope` whose subject is "WORD REST" with REST equal to
    /// `rest` (a subject made of an address, a blank and a name: the name's events).
    void forgetSubjectsAfterFirstBlank(std::string_view scope, std::string_view rest);

    /// Takes up to `wanted` units of the subject's allowance of `perDay` for `day`, in one
    /// transaction; returns the units granted (0 when the day's allowance is used up).
    std::int64_t takeAllowance(std::string_view scope, std::string_view subject, std::int64_t day,
                               std::int64_t wanted, std::int64_t perDay);

    /// Gives back units taken but not used.
    void returnAllowance(std::string_view scope, std::string_view subject, std::int64_t day,
                         std::int64_t units);

    /// Units the subject has taken on `day`.
    std::int64_t used(std::string_view scope, std::string_view subject, std::int64_t day) const;

    /// Deletes the allowances of `scope` for days before `day`.
    void forgetAllowancesBefore(std::string_view scope, std::int64_t day);

private:
    /// Holds the counts of (scope, subject) for the open transaction.
    void lockSubject(std::string_view scope, std::string_view subject);

    Connection& m_connection;
};

} // namespace zorvane::server
