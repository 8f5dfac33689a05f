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

    /// Opens the store at `filePath`, creating it and its folder when missing. A store that
    /// cannot be opened, read or written (a read-only file) keeps the marks of this run in
    /// memory only; error() says why. The file is never deleted or overwritten because it could not
    /// be read.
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
    /// are left out. Then only the `capacity` most recent marks stay. False when the
    /// marks could not be written (error() says why).
    bool mark(const std::vector<Ed2kFileId>& files);

    /// Number of marks kept.
    int count() const;

    /// True when the marks live in the file (not in memory only).
    bool persistent() const { return m_persistent; }
    /// The last failure, empty when none.
    QString error() const { return m_error; }

private:
    struct Database;
    bool open(const QString& target);
    void fail(const QString& what) const;

    std::unique_ptr<Database> m_db;
    int m_capacity;
    bool m_persistent = false;
    mutable QString m_error;
};
