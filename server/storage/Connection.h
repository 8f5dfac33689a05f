// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One connection to the server's database, used by one thread at a time: SQLite (a file)
// or PostgreSQL (a server), chosen by the database address (see openConnection).

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "server/storage/Statement.h"

namespace zorvane::server {

class PostingListCache;
class ResourceRowCache;

enum class Dialect
{
    Sqlite,
    Postgres,
};

class Connection
{
public:
    virtual ~Connection() = default;
    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    virtual Dialect dialect() const = 0;

    /// Runs SQL without parameters (schema, transactions); several statements allowed.
    virtual void exec(std::string_view sql) = 0;
    virtual Statement prepare(std::string_view sql) = 0;
    /// A statement the connection keeps until it closes (see cached); an engine may
    /// prepare it once on its server rather than at each run.
    virtual Statement prepareKept(std::string_view sql) { return prepare(sql); }
    /// Rows inserted, changed or deleted by the last statement that wrote.
    virtual std::int64_t changes() const = 0;
    /// The statement that opens a write transaction.
    virtual const char* beginWrite() const = 0;
    /// True between the start and the end of a transaction.
    virtual bool inTransaction() const = 0;
    /// False once the connection cannot serve another borrower (its server went away, or
    /// a transaction was left open); the pool then drops it.
    virtual bool reusable() const { return true; }

    /// A statement prepared on first use and kept with the connection for frequent
    /// queries; it comes reset, without bindings. The caller is done with it before the
    /// same SQL is asked for again.
    Statement& cached(const std::string& sql);

    /// The resource rows that the connections of this one's pool share (see
    /// ResourceRowCache); none unless the pool keeps them.
    ResourceRowCache* rowCache() const { return m_rowCache.get(); }
    void shareRowCache(std::shared_ptr<ResourceRowCache> cache) { m_rowCache = std::move(cache); }

    /// The posting lists of the search index that the connections of this one's pool
    /// share (see PostingListCache); none unless the pool keeps them.
    PostingListCache* postingCache() const { return m_postingCache.get(); }
    void sharePostingCache(std::shared_ptr<PostingListCache> cache)
    {
        m_postingCache = std::move(cache);
    }

protected:
    /// Releases the kept statements; engines call it before closing.
    void dropCached() { m_cache.clear(); }

private:
    std::unordered_map<std::string, std::unique_ptr<Statement>> m_cache;
    std::shared_ptr<ResourceRowCache> m_rowCache;
    std::shared_ptr<PostingListCache> m_postingCache;
};

/// True when `address` names a PostgreSQL database (a postgresql:// or postgres://
/// connection URI) rather than an SQLite file.
bool isPostgresAddress(std::string_view address);

/// `address` as it may be shown in a log: a password in a PostgreSQL URI (user:password@
/// or a password= parameter) replaced by "***".
std::string printableAddress(std::string_view address);

/// Opens the database at `address`: a PostgreSQL URI, or the path of an SQLite file
/// (created when missing; ":memory:" works too).
std::unique_ptr<Connection> openConnection(const std::string& address);

} // namespace zorvane::server
