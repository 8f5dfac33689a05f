// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The files the user has already taken (copied or handed to the download manager), by
// ed2k hash and size, kept in an SQLite file so that a crash mid-write loses nothing.
// Only the most recent marks are kept.

#include <memory>
#include <vector>

#include <QString>

#include "core/session/MergeKey.h"

class TakenMarks
{
public:
    static constexpr int kDefaultCapacity = 100000;
    /// Longest hash and size text kept: a real hash has 32 characters.
    static constexpr int kLongestHash = 64;
    static constexpr int kLongestSize = 20;

    /// Opens the store at `filePath`, creating it and its folder when missing. Only a regular
    /// file (or a link to one) is opened: a folder, a pipe or a device in its place is left
    /// alone. A store that cannot be opened, read or written (a read-only file, a damaged one)
    /// keeps its marks in memory for this run, starting with those the file holds when it can
    /// be read; error() says why. The file is never deleted or overwritten because it could
    /// not be used.
    explicit TakenMarks(const QString& filePath, int capacity = kDefaultCapacity);
    ~TakenMarks();
    TakenMarks(const TakenMarks&) = delete;
    TakenMarks& operator=(const TakenMarks&) = delete;

    /// Default place: UserDataFolder()/taken.sqlite3.
    static QString defaultPath();

    /// True when `file` was marked and is among the most recent marks.
    bool contains(const Ed2kFileId& file) const;

    /// Marks `files` in one transaction, the last as the most recent; a file marked
    /// before becomes recent again. Ids with a hash or size longer than the limits above
    /// are left out. Then only the `capacity` most recent marks stay.
    ///
    /// A write to the file that fails (the file became read-only, was removed or replaced,
    /// the disk is full, an I/O error) moves the store to memory for the rest of the run,
    /// with every mark it knew and these ones: persistent() turns false and error() says
    /// what failed. The marks of this run are kept aside for that, so even a file that can
    /// no longer be read loses none of them. False only when the marks could not be kept
    /// even in memory (error() says why).
    bool mark(const std::vector<Ed2kFileId>& files);

    /// Number of marks kept.
    int count() const;

    /// True when the marks live in the file (not in memory only).
    bool persistent() const { return m_persistent; }
    /// The last failure, empty when none.
    QString error() const { return m_error; }

private:
    struct Database;
    class RunMarks;
    /// The file at `target`, opened for reading and writing; nullptr when SQLite cannot
    /// open it (error() says why).
    std::unique_ptr<Database> openFile(const QString& target);
    /// Writes `files` to `db` in one transaction; false (error() says why) when it failed.
    bool write(Database& db, const std::vector<Ed2kFileId>& files);
    /// Goes on in memory with the marks `from` holds (when given and readable) and those
    /// of this run; false when not even the memory store could be made.
    bool moveToMemory(Database* from);
    void fail(const Database& db, const QString& what) const;

    std::unique_ptr<Database> m_db;
    int m_capacity;
    /// The marks of this run, the most recent last: what moving to memory keeps at least.
    std::unique_ptr<RunMarks> m_thisRun;
    bool m_persistent = false;
    mutable QString m_error;
};
