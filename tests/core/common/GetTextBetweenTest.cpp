// SPDX-License-Identifier: GPL-3.0-or-later
#include <QString>

#include <gtest/gtest.h>

#include "core/common/TextHelpers.h"
#include "support/QtPrinters.h"

namespace {

// One row of the table: name becomes the gtest parameter name, so it may hold only letters, digits
// and underscores; the other fields are GetTextBetween's three markers and the expected result.
struct BetweenCase
{
    const char* name;
    QString source;
    QString start;
    QString after;
    QString stop;
    QString expected;
};

// Each row of the instantiation below becomes one run of the test.
class GetTextBetweenTest : public ::testing::TestWithParam<BetweenCase>
{};

// The rows show that GetTextBetween finds the first start marker, exactly as spelled, then the
// first after-marker behind it. It then returns the text up to the stop character with its ends
// trimmed, or an empty string when either marker is missing.
TEST_P(GetTextBetweenTest, CutsAfterTheMarkersUpToTheStopCharacter)
{
    const BetweenCase& c = GetParam();
    EXPECT_EQ(GetTextBetween(c.source, c.start, c.after, c.stop), c.expected);
}

// The same text as kCountCellStart in ResourceSite.h, so result_count cuts the sentence of
// kZeroResultCell before its full-width comma.
const QString kCountMarker =
    QStringLiteral(R"(<td align="right" nowrap style="padding-right:10px")");

// What the rows show: the search for the after-marker starts at the end of the start marker, so
// the two never overlap ("<>>x" gives "x"). An empty start or after-marker gives an empty result.
// The stop must be exactly one character, otherwise it never matches and the text runs to the end,
// even where ",," occurs. Only the stop folds ASCII letters; Ä and ä stay apart. Trimming removes
// blanks, tabs, line breaks and control characters such as 1 and 31 at both ends but keeps inner
// blanks.
INSTANTIATE_TEST_SUITE_P(
    Cases, GetTextBetweenTest,
    ::testing::Values(
        BetweenCase{"result_count", kCountMarker + QStringLiteral(">找到0个资源，用时0秒</td>"),
                    kCountMarker, QStringLiteral(">"), QStringLiteral("，"),
                    QStringLiteral("找到0个资源")},
        BetweenCase{"ed2k_link",
                    QStringLiteral(R"(x<a href="ed2k://|file|a b.avi|1|ABC|/">a b</a>)"),
                    QStringLiteral(R"(<a href="ed2k://)"), QStringLiteral("|"),
                    QStringLiteral("\""), QStringLiteral("file|a b.avi|1|ABC|/")},
        BetweenCase{"start_missing", QStringLiteral("abc"), QStringLiteral("<"),
                    QStringLiteral(">"), QStringLiteral("x"), QString()},
        BetweenCase{"after_missing", QStringLiteral("<abc"), QStringLiteral("<"),
                    QStringLiteral(">"), QStringLiteral("x"), QString()},
        // the after-marker counts only behind the start marker
        BetweenCase{"after_marker_only_before_start", QStringLiteral("a>b<c"), QStringLiteral("<"),
                    QStringLiteral(">"), QStringLiteral("x"), QString()},
        BetweenCase{"after_marker_may_not_overlap_start", QStringLiteral("<>>x"),
                    QStringLiteral("<>"), QStringLiteral(">"), QStringLiteral("?"),
                    QStringLiteral("x")},
        BetweenCase{"empty_start_marker", QStringLiteral("<a>b"), QString(), QStringLiteral(">"),
                    QStringLiteral("x"), QString()},
        BetweenCase{"empty_after_marker", QStringLiteral("<a>b"), QStringLiteral("<"), QString(),
                    QStringLiteral("x"), QString()},
        BetweenCase{"no_stop_runs_to_the_end", QStringLiteral("<a> rest of it \n"),
                    QStringLiteral("<"), QStringLiteral(">"), QStringLiteral(","),
                    QStringLiteral("rest of it")},
        BetweenCase{"empty_stop_never_matches", QStringLiteral("<a>b,c"), QStringLiteral("<"),
                    QStringLiteral(">"), QString(), QStringLiteral("b,c")},
        BetweenCase{"long_stop_never_matches", QStringLiteral("<a>b,,c"), QStringLiteral("<"),
                    QStringLiteral(">"), QStringLiteral(",,"), QStringLiteral("b,,c")},
        BetweenCase{"trims_blanks_tabs_breaks", QStringLiteral("<a>\t\r\n value \t,"),
                    QStringLiteral("<"), QStringLiteral(">"), QStringLiteral(","),
                    QStringLiteral("value")},
        BetweenCase{"trims_control_characters",
                    QStringLiteral("<a>") + QChar(1) + QStringLiteral("v") + QChar(31) +
                        QStringLiteral(","),
                    QStringLiteral("<"), QStringLiteral(">"), QStringLiteral(","),
                    QStringLiteral("v")},
        BetweenCase{"inner_blanks_stay", QStringLiteral("<a> a  b ,"), QStringLiteral("<"),
                    QStringLiteral(">"), QStringLiteral(","), QStringLiteral("a  b")},
        BetweenCase{"stop_x_stops_at_X", QStringLiteral("<a>abXcdx"), QStringLiteral("<"),
                    QStringLiteral(">"), QStringLiteral("x"), QStringLiteral("ab")},
        BetweenCase{"stop_X_stops_at_x", QStringLiteral("<a>abxcd"), QStringLiteral("<"),
                    QStringLiteral(">"), QStringLiteral("X"), QStringLiteral("ab")},
        // folding concerns ASCII letters only
        BetweenCase{"no_folding_beyond_ascii", QStringLiteral("<a>aäÄb"), QStringLiteral("<"),
                    QStringLiteral(">"), QStringLiteral("Ä"), QStringLiteral("aä")},
        BetweenCase{"stop_right_after_marker", QStringLiteral("<a>,x"), QStringLiteral("<"),
                    QStringLiteral(">"), QStringLiteral(","), QString()},
        BetweenCase{"first_start_marker_wins", QStringLiteral("<1>a,<2>b,"), QStringLiteral("<"),
                    QStringLiteral(">"), QStringLiteral(","), QStringLiteral("a")},
        BetweenCase{"start_marker_compared_exactly", QStringLiteral("<A>a,"), QStringLiteral("<a"),
                    QStringLiteral(">"), QStringLiteral(","), QString()}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
