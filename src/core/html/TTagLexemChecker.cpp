// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/html/TTagLexemChecker.h"

TTagLexemChecker::TTagLexemChecker() = default;

void TTagLexemChecker::AddLexem(const QString& ALexem, const QString& AEndLexem)
{
    FLexems.append(ALexem);
    FEndLexems.append(AEndLexem);
    // The lists may reallocate: point every pair at the texts the lists hold now.
    m_Pairs.resize(std::size_t(FLexems.size()));
    for (qsizetype i = 0; i < FLexems.size(); ++i) {
        Pair& pair = m_Pairs[std::size_t(i)];
        // A newly added pair starts at index 1. Earlier pairs keep their progress through the
        // stream.
        const int startIndex = i + 1 == FLexems.size() ? 1 : pair.start.index;
        const int endIndex = i + 1 == FLexems.size() ? 1 : pair.end.index;
        pair.start = {FLexems[i].constData(), int(FLexems[i].size()), startIndex};
        pair.end = {FEndLexems[i].constData(), int(FEndLexems[i].size()), endIndex};
    }
    m_FirstChars.clear();
    // Collects the first character of each start and end lexem for Idle. A single empty lexem
    // clears the list, which turns the idle shortcut off.
    for (const QString& lexem : FLexems + FEndLexems) {
        if (lexem.isEmpty()) {
            m_FirstChars.clear();
            return;
        }
        m_FirstChars.push_back(lexem.front());
    }
}

bool TTagLexemChecker::Idle(QChar AKey) const
{
    // Idle can only skip a character while every lexem is at its first character.
    if (!m_AtStart || m_FirstChars.empty()) {
        return false;
    }
    for (const QChar first : m_FirstChars) {
        if (first == AKey) {
            return false;
        }
    }
    return true;
}

bool TTagLexemChecker::CheckLexem(QChar AKey, Match& ALexem)
{
    // A mismatch restarts the lexem without trying this character as its first one.
    if (ALexem.index <= ALexem.length && AKey == ALexem.text[ALexem.index - 1]) {
        ++ALexem.index;
        return true;
    }
    ALexem.index = 1;
    return false;
}

TCheckLexemResult TTagLexemChecker::CheckLexems(QChar AKey)
{
    FCheckedLexem = -1;
    if (Idle(AKey)) {
        return clNone;
    }
    bool atStart = true;
    for (Pair& pair : m_Pairs) {
        CheckLexem(AKey, pair.start);
        CheckLexem(AKey, pair.end);
        // Records whether all lexems are back at their first character, which enables Idle for the
        // next call.
        atStart = atStart && pair.start.index == 1 && pair.end.index == 1;
    }
    m_AtStart = atStart;
    // End lexems are checked before start lexems, so an end wins when both complete on the same
    // character. Among pairs, the lowest index wins.
    for (std::size_t i = 0; i < m_Pairs.size(); ++i) {
        if (m_Pairs[i].end.index > m_Pairs[i].end.length) {
            FCheckedLexem = int(i);
            return clLeaveTag;
        }
    }
    for (std::size_t i = 0; i < m_Pairs.size(); ++i) {
        if (m_Pairs[i].start.index > m_Pairs[i].start.length) {
            FCheckedLexem = int(i);
            return clEnterTag;
        }
    }
    return clNone;
}
