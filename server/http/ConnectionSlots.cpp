// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/http/ConnectionSlots.h"

#include <algorithm>
#include <sys/socket.h>

namespace zorvane::server {

// m_kept (total / 8, e.g. 8 of 64) is how many last places are held back from the heaviest
// subjects. The default closer shuts the socket down both ways, which wakes its reader, but leaves
// the descriptor open.
ConnectionSlots::ConnectionSlots(unsigned total, unsigned perSubject, Closer closer)
    : m_total(total), m_perSubject(perSubject), m_kept(total / 8),
      m_closer(closer ? std::move(closer) : [](int socket) { ::shutdown(socket, SHUT_RDWR); })
{}

bool ConnectionSlots::arrive(const std::string& subject, bool exempt)
{
    const std::lock_guard guard(m_lock);
    // Looked up without inserting, so a refused subject leaves no zero count in m_held.
    const unsigned held = m_held.contains(subject) ? m_held.at(subject) : 0;
    // Exempt arrivals skip only the per-subject cap; they are still counted and may still be
    // refused when no place can be freed.
    if (!exempt && held >= m_perSubject) {
        return false;
    }
    // Connections being closed have given their place up already.
    const unsigned open = m_taken - m_closing;
    // With no free place, room is made only by closing a waiting connection of a subject that
    // holds more than the arriving one. Example: the arrival holds 2 and A holds 5 with a waiting
    // connection, so A's longest-waiting connection is closed.
    if (open >= m_total) {
        const auto victim = victimFor(held);
        if (!victim) {
            return false;
        }
        // The closed place stays in m_taken until release(), but m_closing rises with it, so
        // `open` already counts it as free.
        close(m_entries.at(*victim));
    } else if (held > 0 && m_total - open <= m_kept && held >= heaviest()) {
        return false; // the last places go to lighter subjects
    }
    // arrive() only counts; attach() records the socket under an id; release() undoes both through
    // forget().
    ++m_held[subject];
    ++m_taken;
    return true;
}

ConnectionSlots::Id ConnectionSlots::attach(const std::string& subject, int socket,
                                            Clock::time_point now)
{
    const std::lock_guard guard(m_lock);
    const Id id = m_next++;
    m_entries.emplace(id, Entry{subject, socket, now, false});
    return id;
}

void ConnectionSlots::waiting(Id id, Clock::time_point now)
{
    const std::lock_guard guard(m_lock);
    // An id that is already released is ignored.
    if (const auto found = m_entries.find(id); found != m_entries.end()) {
        found->second.waitingSince = now;
    }
}

void ConnectionSlots::busy(Id id)
{
    const std::lock_guard guard(m_lock);
    if (const auto found = m_entries.find(id); found != m_entries.end()) {
        found->second.waitingSince.reset();
    }
}

void ConnectionSlots::release(Id id)
{
    const std::lock_guard guard(m_lock);
    const auto found = m_entries.find(id);
    if (found == m_entries.end()) {
        return;
    }
    // A closing entry's place was already subtracted through m_closing; that is undone as m_taken
    // drops in forget().
    if (found->second.closing) {
        --m_closing;
    }
    forget(found->second.subject);
    m_entries.erase(found);
}

int ConnectionSlots::closeOverdue(Clock::time_point now, std::chrono::milliseconds deadline)
{
    const std::lock_guard guard(m_lock);
    int closed = 0;
    for (auto& [id, entry] : m_entries) {
        // Only connections that have waited past `deadline` are closed. Busy ones (no
        // waitingSince) and those already closing are skipped, so none is closed or counted twice.
        if (!entry.closing && entry.waitingSince && now - *entry.waitingSince > deadline) {
            close(entry);
            ++closed;
        }
    }
    return closed;
}

unsigned ConnectionSlots::taken() const
{
    const std::lock_guard guard(m_lock);
    return m_taken;
}

std::optional<ConnectionSlots::Id> ConnectionSlots::victimFor(unsigned held) const
{
    // Per subject, its oldest waiting connection; the subject holding most wins, and of
    // those the one whose connection waited longest.
    std::map<std::string, std::pair<Clock::time_point, Id>> oldest;
    for (const auto& [id, entry] : m_entries) {
        if (entry.closing || !entry.waitingSince) {
            continue;
        }
        // try_emplace keeps the first connection seen per subject; a later one replaces it only
        // when it has waited longer.
        const auto [place, added] = oldest.try_emplace(entry.subject, *entry.waitingSince, id);
        if (!added && *entry.waitingSince < place->second.first) {
            place->second = {*entry.waitingSince, id};
        }
    }
    std::optional<Id> victim;
    unsigned most = held;
    Clock::time_point since{};
    for (const auto& [subject, candidate] : oldest) {
        const unsigned count = m_held.at(subject);
        // The first candidate must hold strictly more than `held`. Among equal holders the one
        // waiting longest wins, and an exact tie goes to the subject first in map order.
        if (count > most || (victim && count == most && candidate.first < since)) {
            victim = candidate.second;
            most = count;
            since = candidate.first;
        }
    }
    return victim;
}

unsigned ConnectionSlots::heaviest() const
{
    unsigned most = 0;
    for (const auto& [subject, count] : m_held) {
        most = std::max(most, count);
    }
    return most;
}

void ConnectionSlots::close(Entry& entry)
{
    entry.closing = true;
    ++m_closing;
    // Under the lock: the socket stays open until release(), which waits for it.
    m_closer(entry.socket);
}

void ConnectionSlots::forget(const std::string& subject)
{
    --m_taken;
    // A subject is erased when its count reaches 0, so m_held lists only subjects holding
    // connections, and heaviest() scans just those.
    if (const auto found = m_held.find(subject); found != m_held.end() && --found->second == 0) {
        m_held.erase(found);
    }
}

} // namespace zorvane::server
