// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/html/TTagLexemChecker.h"

#include <gtest/gtest.h>

#include "HtmlTestSupport.h"

using zorvane::html::test::TestName;

namespace {

// Feeds every character and writes one letter per answer: '.' none, 'E' enter, 'L' leave.
std::string Answers(TTagLexemChecker& checker, const QString& text)
{
    std::string answers;
    for (const QChar c : text) {
        // Each call moves the checker on by exactly one character and gets one answer, so the
        // answer string is always as long as the input.
        switch (checker.CheckLexems(c)) {
        case clNone:
            answers += '.';
            break;
        case clEnterTag:
            answers += 'E';
            break;
        case clLeaveTag:
            answers += 'L';
            break;
        }
    }
    return answers;
}

struct LexemCase
{
    const char* title;
    const char* input;
    const char* answers;
};

class CommentLexemTest : public testing::TestWithParam<LexemCase>
{};

TEST_P(CommentLexemTest, ReportsEachCompletedLexemOnce)
{
    TTagLexemChecker checker;
    // Only the comment pair is registered. The cases show that a lexem may begin right after the
    // start: "<!-->" gives E at the second hyphen and L at '>'. "--->" and "---->" give no L,
    // while "----->" does.
    checker.AddLexem(QStringLiteral("<!--"), QStringLiteral("-->"));
    EXPECT_EQ(Answers(checker, QString::fromUtf8(GetParam().input)), GetParam().answers);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, CommentLexemTest,
    testing::Values(LexemCase{"start", "<!--", "...E"}, LexemCase{"end", "-->", "..L"},
                    LexemCase{"extra less-than before start", "<<!--", "....."},
                    LexemCase{"three hyphens", "--->", "...."},
                    LexemCase{"four hyphens", "---->", "....."},
                    LexemCase{"five hyphens", "----->", ".....L"},
                    LexemCase{"empty comment with four hyphens", "<!---->", "...E..."},
                    LexemCase{"start and end overlapping", "<!-->", "...EL"},
                    LexemCase{"completed lexem is not retried at next character", "<!--<!--",
                              "...E...."},
                    LexemCase{"upper case is not folded here", "<!-x-", "....."}),
    [](const testing::TestParamInfo<LexemCase>& info) { return TestName(info.param.title); });

// CheckedLexem names the pair, by registration order, whose lexem the last character completed,
// and -1 otherwise. Any ordinary character resets it to -1, as the 'x' after "<!--" shows.
TEST(TTagLexemCheckerTest, NamesThePairAndStartsWithNone)
{
    TTagLexemChecker checker;
    EXPECT_EQ(checker.CheckedLexem(), -1);
    EXPECT_TRUE(checker.Lexems().isEmpty());
    EXPECT_EQ(checker.CheckLexems(u'x'), clNone);

    checker.AddLexem(QStringLiteral("<?"), QStringLiteral("?>"));
    checker.AddLexem(QStringLiteral("<!--"), QStringLiteral("-->"));
    EXPECT_EQ(checker.LexemMatchIndex(1), 1);
    EXPECT_EQ(Answers(checker, QStringLiteral("<!--")), "...E");
    EXPECT_EQ(checker.CheckedLexem(), 1);
    EXPECT_EQ(checker.CheckLexems(u'x'), clNone);
    EXPECT_EQ(checker.CheckedLexem(), -1);
    EXPECT_EQ(Answers(checker, QStringLiteral("?>")), ".L");
    EXPECT_EQ(checker.CheckedLexem(), 0);
}

// Here the final 'b' completes both the start "ab" and the end "b" of the same pair. The checker
// reports only L, for pair 0.
TEST(TTagLexemCheckerTest, EndWinsWhenOneCharacterCompletesBoth)
{
    TTagLexemChecker checker;
    checker.AddLexem(QStringLiteral("ab"), QStringLiteral("b"));
    EXPECT_EQ(Answers(checker, QStringLiteral("ab")), ".L");
    EXPECT_EQ(checker.CheckedLexem(), 0);
}

} // namespace
