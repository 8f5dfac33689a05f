// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The keywords the user searched for, newest first, without repeats, kept in a small JSON
// file that is replaced whole (temporary file, then rename) so that a crash mid-write
// leaves the old list or the new one.

#include <QString>
#include <QStringList>

class KeywordHistory
{
public:
    static constexpr int kDefaultCapacity = 50;
    /// Longest keyword remembered, in UTF-16 units; a longer one is not kept.
    static constexpr int kLongestKeyword = 1000;
    /// Largest file read; a larger one is taken as empty.
    static constexpr qint64 kLargestFile = 1024 * 1024;

    /// Reads the list from `filePath`. A missing file gives an empty list. A file larger
    /// than kLargestFile or not a JSON array is kept aside as `filePath` + ".bad" (an
    /// earlier one replaced) and the list starts empty. Something other than a regular file
    /// (a FIFO, a directory) is never read nor replaced: the list then lives in memory
    /// only, as it does when the file cannot be read or kept aside. Entries that are not
    /// texts, blank, too long or repeated are skipped.
    explicit KeywordHistory(QString filePath, int capacity = kDefaultCapacity);

    /// Default place: UserConfigFolder()/keywords.json.
    static QString defaultPath();

    /// The keywords, newest first.
    const QStringList& keywords() const { return m_keywords; }

    /// Puts `keyword` (blanks around it removed) first, dropping an earlier equal entry
    /// and the oldest beyond the capacity, and writes the file. Blank or too long
    /// keywords change nothing. False when the file could not be written (the list in
    /// memory holds the keyword all the same).
    bool add(const QString& keyword);

    /// True when the list is not written to the file (see the constructor).
    bool inMemoryOnly() const { return m_inMemoryOnly; }

private:
    void load();
    void setAside();
    bool save() const;

    QString m_filePath;
    int m_capacity;
    QStringList m_keywords;
    bool m_inMemoryOnly = false;
};
