// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Watches a stream of characters for registered start and end sequences (lexems) and
// tells, character by character, when one of them has just been completed.

#include <vector>

#include <QString>
#include <QStringList>

enum TCheckLexemResult
{
    clNone,
    clEnterTag,
    clLeaveTag
};

class TTagLexemChecker
{
public:
    TTagLexemChecker();

    /// Registers a pair; both start matching at their first character.
    void AddLexem(const QString& ALexem, const QString& AEndLexem);

    /// Feeds one character. clLeaveTag when it completes an end lexem, else clEnterTag when
    /// it completes a start lexem, else clNone; CheckedLexem names the pair (-1 for none).
    TCheckLexemResult CheckLexems(QChar AKey);

    const QStringList& Lexems() const { return FLexems; }
    const QStringList& EndLexems() const { return FEndLexems; }
    int CheckedLexem() const { return FCheckedLexem; }

    /// The 1-based index of the character that start lexem / end lexem AIndex expects next.
    int LexemMatchIndex(int AIndex) const { return m_Pairs.at(std::size_t(AIndex)).start.index; }
    int EndLexemMatchIndex(int AIndex) const { return m_Pairs.at(std::size_t(AIndex)).end.index; }

private:
    // One lexem and its match index; the text is kept by the lists above.
    struct Match
    {
        const QChar* text;
        int length;
        int index;
    };
    struct Pair
    {
        Match start;
        Match end;
    };

    static bool CheckLexem(QChar AKey, Match& ALexem);
    /// Every lexem waits for its first character and AKey is none of those: nothing changes.
    bool Idle(QChar AKey) const;

    QStringList FLexems;
    QStringList FEndLexems;
    int FCheckedLexem = -1;
    std::vector<Pair> m_Pairs;
    // Set while every match index is 1 and no lexem is empty; then a character that starts
    // no lexem leaves everything as it is.
    bool m_AtStart = true;
    std::vector<QChar> m_FirstChars;
};
