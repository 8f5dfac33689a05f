// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One connection to a PostgreSQL database through libpq, used by one thread at a time.
// Opened from a connection URI (postgresql://USER@HOST[:PORT]/NAME); statements are sent
// with their parameters apart from the SQL text, never spliced into it.
//
// Each round trip to the server costs a search more than most of the work it asks for,
// so transactions spend as few as they can:
// - a BEGIN is held back and sent with the transaction's first command, in the same round
//   trip (a statement pipelines the two; exec sends them as one text); a transaction that
//   ran nothing ends without a word to the server;
// - a ROLLBACK is sent without waiting for its reply, which is read before the next
//   command: its work, releasing what the transaction held, goes on meanwhile on the
//   server, and the connection may go back to its pool at once.

#include <cstdint>
#include <string>
#include <string_view>

#include "server/storage/Connection.h"

struct pg_conn;

namespace zorvane::server {

class PgConnection : public Connection
{
public:
    explicit PgConnection(const std::string& uri);
    ~PgConnection() override;

    Dialect dialect() const override { return Dialect::Postgres; }
    /// A BEGIN is held (see above); a COMMIT or ROLLBACK of a transaction that ran nothing
    /// does nothing; a ROLLBACK is sent without waiting.
    void exec(std::string_view sql) override;
    Statement prepare(std::string_view sql) override;
    /// Prepared on the server at its first run, under a name of its own, and run by that
    /// name afterwards: parsed and planned once per connection.
    Statement prepareKept(std::string_view sql) override;
    std::int64_t changes() const override { return m_changes; }
    const char* beginWrite() const override { return "BEGIN"; }

    bool inTransaction() const override;
    bool reusable() const override;

    /// Called by the statements with the row count of each command they ran.
    void noteChanges(std::int64_t rows) { m_changes = rows; }
    /// The connection ready for a command of the caller's: a BEGIN held back is sent, and
    /// the reply to a ROLLBACK sent earlier is read.
    pg_conn* handle();
    /// For a statement that sends the held BEGIN together with itself: that BEGIN (empty
    /// when none is held), held no more. The reply to an earlier ROLLBACK is read.
    std::string takeHeldBegin();

private:
    /// Reads the reply to a ROLLBACK sent without waiting, if one is due.
    void settle();
    /// Runs `sql` and waits for its reply.
    void run(const std::string& sql);

    pg_conn* m_conn = nullptr;
    std::string m_heldBegin;     ///< a BEGIN not sent yet
    bool m_rollbackSent = false; ///< a ROLLBACK whose reply is not read yet
    std::int64_t m_changes = 0;
    int m_kept = 0; ///< statements named on the server so far
};

/// SQL written with ?1, ?2, ... parameters in PostgreSQL's $1, $2, ... form; quoted text
/// is left alone.
std::string toPostgresParameters(std::string_view sql);

} // namespace zorvane::server
