// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/storage/LimitStore.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "server/storage/Connection.h"
#include "server/storage/Transaction.h"

namespace zorvane::server {

LimitStore::LimitStore(Connection& connection) : m_connection(connection)
{}

void LimitStore::lockSubject(std::string_view scope, std::string_view subject)
{
    // SQLite's write transaction holds the whole database already; PostgreSQL's lets
    // other servers read the same counts meanwhile, so the subject is locked until the
    // transaction ends.
    if (m_connection.dialect() == Dialect::Postgres) {
        // hashtext turns each text into an integer key for the two-key form of the advisory lock;
        // the lock ends with the transaction.
        auto lock =
            m_connection.prepare("SELECT pg_advisory_xact_lock(hashtext(?1), hashtext(?2))");
        lock.bindAll(scope, subject);
        lock.run();
    }
}

std::optional<std::vector<std::int64_t>>
LimitStore::recordIfUnder(const std::vector<Window>& windows, std::int64_t now)
{
    // The locks, clean-up, checks and inserts below all run in this one transaction, so two
    // servers checking the same subject cannot both see room for the last event.
    Transaction transaction(m_connection);
    std::vector<std::pair<std::string_view, std::string_view>> subjects;
    for (const Window& window : windows) {
        subjects.emplace_back(window.scope, window.subject);
    }
    std::sort(subjects.begin(), subjects.end()); // one order for every caller: no deadlock
    for (const auto& [scope, subject] : subjects) {
        lockSubject(scope, subject);
    }
    // Expiry and count split on the same edge: an event at exactly `since` is deleted here, and
    // count's at > since would not count it either.
    auto expire = m_connection.prepare(
        "DELETE FROM limit_event WHERE scope = ?1 AND subject = ?2 AND at <= ?3");
    for (const Window& window : windows) {
        expire.reset();
        expire.bindAll(window.scope, window.subject, window.since);
        expire.run();
        // The first full window ends the call, so later windows are neither cleaned nor checked.
        // With limit 3 and three events after `since`, count is 3 and nothing is recorded.
        if (count(window) >= window.limit) {
            transaction.commit(); // keep the clean-up
            return std::nullopt;
        }
    }
    auto insert = m_connection.prepare(
        "INSERT INTO limit_event(scope, subject, at) VALUES (?1, ?2, ?3) RETURNING id");
    std::vector<std::int64_t> ids;
    // Reached only when every window had room. The ids come back in the order of `windows`, one
    // per window, for forget() to undo; an empty `windows` records nothing and returns an empty
    // list.
    for (const Window& window : windows) {
        insert.reset();
        insert.bindAll(window.scope, window.subject, now);
        insert.step();
        ids.push_back(insert.columnInt(0));
        insert.run();
    }
    transaction.commit();
    return ids;
}

std::int64_t LimitStore::count(const Window& window) const
{
    auto statement = m_connection.prepare(
        "SELECT count(*) FROM limit_event WHERE scope = ?1 AND subject = ?2 AND at > ?3");
    statement.bindAll(window.scope, window.subject, window.since);
    // count(*) always yields one row, so the result of step needs no check.
    statement.step();
    return statement.columnInt(0);
}

void LimitStore::forget(const std::vector<std::int64_t>& ids)
{
    Transaction transaction(m_connection);
    // One prepared delete is rebound for each id inside one transaction; an id that no longer
    // exists deletes nothing.
    auto statement = m_connection.prepare("DELETE FROM limit_event WHERE id = ?1");
    for (const std::int64_t id : ids) {
        statement.reset();
        statement.bind(1, id);
        statement.run();
    }
    transaction.commit();
}

void LimitStore::forgetOlder(std::string_view scope, std::int64_t before)
{
    auto statement = m_connection.prepare("DELETE FROM limit_event WHERE scope = ?1 AND at <= ?2");
    statement.bindAll(scope, before);
    statement.run();
}

void LimitStore::forgetSubjectsAfterFirstBlank(std::string_view scope, std::string_view rest)
{
    auto statement = m_connection.prepare(
        m_connection.dialect() == Dialect::Postgres
            ? "DELETE FROM limit_event WHERE scope = ?1 AND strpos(subject, ' ') > 0 AND "
              "substr(subject, strpos(subject, ' ') + 1) = ?2"
            : "DELETE FROM limit_event WHERE scope = ?1 AND instr(subject, ' ') > 0 AND "
              "substr(subject, instr(subject, ' ') + 1) = ?2");
    statement.bindAll(scope, rest);
    statement.run();
}

std::int64_t LimitStore::takeAllowance(std::string_view scope, std::string_view subject,
                                       std::int64_t day, std::int64_t wanted, std::int64_t perDay)
{
    // Returning here also keeps the clamp's bounds in order, since clamp needs 0 <= wanted.
    if (wanted <= 0) {
        return 0;
    }
    Transaction transaction(m_connection);
    lockSubject(scope, subject);
    // Example: perDay 10, used 7 and wanted 5 give clamp(3, 0, 5) = 3; used 12 gives clamp(-2, 0,
    // 5) = 0, so nothing is written.
    const std::int64_t granted =
        std::clamp<std::int64_t>(perDay - used(scope, subject, day), 0, wanted);
    if (granted > 0) {
        // The upsert adds to the day's row or creates it. The subject's lock keeps the read of
        // used and this write together.
        auto write = m_connection.prepare(
            "INSERT INTO daily_allowance(scope, subject, day, used) VALUES (?1, ?2, ?3, ?4) "
            "ON CONFLICT(scope, subject, day) DO UPDATE SET used = daily_allowance.used + "
            "excluded.used");
        write.bindAll(scope, subject, day, granted);
        write.run();
    }
    transaction.commit();
    return granted;
}

void LimitStore::returnAllowance(std::string_view scope, std::string_view subject, std::int64_t day,
                                 std::int64_t units)
{
    if (units <= 0) {
        return;
    }
    // Takes back at most what was used and never goes below 0: used 3 and units 5 leave 0. A day
    // with no row stays without one.
    auto statement = m_connection.prepare(
        "UPDATE daily_allowance SET used = CASE WHEN used > ?4 THEN used - ?4 ELSE 0 END "
        "WHERE scope = ?1 AND subject = ?2 AND day = ?3");
    statement.bindAll(scope, subject, day, units);
    statement.run();
}

std::int64_t LimitStore::used(std::string_view scope, std::string_view subject,
                              std::int64_t day) const
{
    auto statement = m_connection.prepare(
        "SELECT used FROM daily_allowance WHERE scope = ?1 AND subject = ?2 AND day = ?3");
    statement.bindAll(scope, subject, day);
    return statement.step() ? statement.columnInt(0) : 0;
}

void LimitStore::forgetAllowancesBefore(std::string_view scope, std::int64_t day)
{
    auto statement =
        m_connection.prepare("DELETE FROM daily_allowance WHERE scope = ?1 AND day < ?2");
    statement.bindAll(scope, day);
    statement.run();
}

} // namespace zorvane::server
