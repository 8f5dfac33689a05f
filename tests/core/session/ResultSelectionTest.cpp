// SPDX-License-Identifier: GPL-3.0-or-later
// Selecting results with the mouse and moving the current result with the keyboard, as
// the result list does it.

#include "core/session/ResultSelection.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using zorvane::session::ListStep;
using zorvane::session::ResultSelection;
using zorvane::session::stepFrom;

namespace {

/// The list as shown, top down: ids not in their order of making, as after a sort.
const std::vector<int> kOrder = {7, 3, 9, 1, 5};

// One row of the table: a sequence of mouse gestures and the selection and current id expected
// after them.
struct SelectionCase
{
    const char* name;
    // The clicks to replay on a fresh selection, in order.
    std::function<void(ResultSelection&)> gestures;
    // Expected selected ids in the order of kOrder, as selectedIn returns them.
    std::vector<int> selected; ///< top down
    // Expected current id; nullopt when nothing has been clicked or focused.
    std::optional<int> current;
};

void PrintTo(const SelectionCase& c, std::ostream* os)
{
    *os << c.name;
}

class SelectionTable : public testing::TestWithParam<SelectionCase>
{};

TEST_P(SelectionTable, SelectsAsTheGesturesSay)
{
    ResultSelection selection;
    GetParam().gestures(selection);
    // selectedIn reports the selected ids in the order of the list it is given, so each expected
    // vector is written in kOrder's order.
    EXPECT_EQ(selection.selectedIn(kOrder), GetParam().selected);
    EXPECT_EQ(selection.current(), GetParam().current);
    // empty() must agree with the selected list, including the case where a current id remains but
    // nothing is selected.
    EXPECT_EQ(selection.empty(), GetParam().selected.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Gestures, SelectionTable,
    testing::Values(SelectionCase{"NothingAtFirst", [](ResultSelection&) {}, {}, std::nullopt},
                    SelectionCase{"ClickSelectsOne",
                                  [](ResultSelection& s) {
                                      // A plain click replaces the selection, so 3 is dropped when
                                      // 1 is clicked.
                                      s.clickOn(3);
                                      s.clickOn(1);
                                  },
                                  {1},
                                  1},
                    SelectionCase{"CtrlClickAddsAndRemoves",
                                  [](ResultSelection& s) {
                                      s.clickOn(7);
                                      s.toggle(9);
                                      s.toggle(5);
                                      // Toggling 7 removes it from the selection but still makes
                                      // it current, so the current id can be one that is not
                                      // selected.
                                      s.toggle(7);
                                  },
                                  {9, 5},
                                  7},
                    SelectionCase{"ShiftClickSelectsTheRunDownwards",
                                  [](ResultSelection& s) {
                                      s.clickOn(3);
                                      // The run is taken in the shown order, from the anchor 3 to
                                      // 1 (places 1 to 3 of kOrder), so 9 is included even though
                                      // it was never clicked.
                                      s.extendTo(kOrder, 1);
                                  },
                                  {3, 9, 1},
                                  1},
                    SelectionCase{"ShiftClickUpwardsAndAgainFromTheSameAnchor",
                                  [](ResultSelection& s) {
                                      s.clickOn(1);
                                      // From anchor 1 up to 7 selects 7, 3, 9, 1; the anchor stays
                                      // at 1.
                                      s.extendTo(kOrder, 7);
                                      // The second extend replaces the first run instead of adding
                                      // to it, leaving only places 3 to 4 of kOrder: 1 and 5.
                                      s.extendTo(kOrder, 5); // the run is from 1 now, not a union
                                  },
                                  {1, 5},
                                  5},
                    SelectionCase{"ShiftClickFromACtrlClickedAnchor",
                                  [](ResultSelection& s) {
                                      s.clickOn(7);
                                      // The toggle moves the anchor to 9, so the run that follows
                                      // starts at 9 and drops the 7 that was clicked first.
                                      s.toggle(9);
                                      s.extendTo(kOrder, 5);
                                  },
                                  {9, 1, 5},
                                  5},
                    SelectionCase{"ShiftClickWithoutAnchorSelectsOne",
                                  [](ResultSelection& s) { s.extendTo(kOrder, 9); },
                                  {9},
                                  9},
                    SelectionCase{"ShiftClickOnAResultNotShownDoesNothing",
                                  [](ResultSelection& s) {
                                      s.clickOn(3);
                                      // 42 is not in kOrder, so neither the selection nor the
                                      // current id changes.
                                      s.extendTo(kOrder, 42);
                                  },
                                  {3},
                                  3},
                    SelectionCase{"SelectAllKeepsTheCurrent",
                                  [](ResultSelection& s) {
                                      s.clickOn(9);
                                      // Selecting everything leaves the current id at 9 instead of
                                      // moving it.
                                      s.selectAll(kOrder);
                                  },
                                  kOrder, 9},
                    SelectionCase{"FocusMovesTheCurrentOnly",
                                  [](ResultSelection& s) {
                                      s.clickOn(9);
                                      // setCurrent moves only the focus; 9 stays the single
                                      // selected id.
                                      s.setCurrent(5);
                                  },
                                  {9},
                                  5},
                    SelectionCase{"ClearForgetsAll",
                                  [](ResultSelection& s) {
                                      s.selectAll(kOrder);
                                      s.setCurrent(3);
                                      s.clear();
                                      // The extend selects just 1, which shows that clear also
                                      // forgot the anchor and not only the selected ids.
                                      s.extendTo(kOrder, 1); // no anchor left
                                  },
                                  {1},
                                  1}),
    [](const testing::TestParamInfo<SelectionCase>& info) { return std::string(info.param.name); });

// retain drops every id that is not in the list it gets, including the anchor and the current id.
TEST(ResultSelection, RetainForgetsWhatIsNoLongerShown)
{
    ResultSelection selection;
    selection.clickOn(3);
    selection.extendTo(kOrder, 5); // anchor 3, current 5
    // 3 was the anchor and 5 the current id; both go, and only 9 and 1 stay selected from the run
    // 3, 9, 1, 5.
    selection.retain({7, 9, 1});   // 3 and 5 merged away or filtered out
    EXPECT_EQ(selection.selectedIn(kOrder), (std::vector<int>{9, 1}));
    EXPECT_EQ(selection.current(), std::nullopt);
    // The anchor went too: a Shift+click starts a run of its own.
    selection.extendTo({7, 9, 1}, 7);
    EXPECT_EQ(selection.selectedIn(kOrder), (std::vector<int>{7}));
}

TEST(ResultSelection, SelectedInFollowsTheOrderPassed)
{
    ResultSelection selection;
    selection.selectAll(kOrder);
    // Passing the ids in reverse returns them in reverse, so the order comes from the argument and
    // not from the order of selection.
    EXPECT_EQ(selection.selectedIn({5, 1, 9, 3, 7}), (std::vector<int>{5, 1, 9, 3, 7}));
    // 100 was never selected and 9, 3, 7 were not passed, so only 5 is in both and is returned.
    EXPECT_EQ(selection.selectedIn({5, 100}), (std::vector<int>{5}));
}

struct StepCase
{
    const char* name;
    // The id focused before the key press, or nullopt for none.
    std::optional<int> current;
    ListStep step;
    // Rows in one page, which is how far PageUp and PageDown move.
    int pageRows;
    // The id that should become current, or nullopt when the list is empty.
    std::optional<int> expected;
};

void PrintTo(const StepCase& c, std::ostream* os)
{
    *os << c.name;
}

class StepTable : public testing::TestWithParam<StepCase>
{};

TEST_P(StepTable, LandsWhereTheKeySays)
{
    // Every case walks kOrder = 7, 3, 9, 1, 5.
    EXPECT_EQ(stepFrom(kOrder, GetParam().current, GetParam().step, GetParam().pageRows),
              GetParam().expected);
}

// Moves are by place in kOrder and clamped to its ends. From 7 (place 0), PageDown by 3 lands on
// place 3, which is 1. From 9 (place 2), 2 + 3 = 5 is past the last place 4, so it stops on 5.
// From 1 (place 3), PageUp by 10 stops on place 0, which is 7. A page of 0 still moves one row, 7
// to 3. With no current id, or one that is not in the list, Down lands on the top and Up on the
// bottom.
INSTANTIATE_TEST_SUITE_P(
    Keys, StepTable,
    testing::Values(StepCase{"DownFromTheMiddle", 9, ListStep::Down, 3, 1},
                    StepCase{"UpFromTheMiddle", 9, ListStep::Up, 3, 3},
                    StepCase{"DownStopsAtTheBottom", 5, ListStep::Down, 3, 5},
                    StepCase{"UpStopsAtTheTop", 7, ListStep::Up, 3, 7},
                    StepCase{"HomeAndEnd", 9, ListStep::Home, 3, 7},
                    StepCase{"End", 3, ListStep::End, 3, 5},
                    StepCase{"PageDownPassesAPage", 7, ListStep::PageDown, 3, 1},
                    StepCase{"PageDownStopsAtTheBottom", 9, ListStep::PageDown, 3, 5},
                    StepCase{"PageUpStopsAtTheTop", 1, ListStep::PageUp, 10, 7},
                    StepCase{"AZeroPageStillMoves", 7, ListStep::PageDown, 0, 3},
                    StepCase{"DownWithoutCurrentStartsAtTheTop", std::nullopt, ListStep::Down, 3,
                             7},
                    StepCase{"UpWithoutCurrentStartsAtTheBottom", std::nullopt, ListStep::Up, 3, 5},
                    StepCase{"ACurrentNoLongerShownCountsAsNone", 42, ListStep::Down, 3, 7}),
    [](const testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

TEST(ResultSelection, NoStepInAnEmptyList)
{
    // An empty list gives nullopt whether or not there is a current id, so callers must handle
    // having no target.
    EXPECT_EQ(stepFrom({}, 3, ListStep::Down, 3), std::nullopt);
    EXPECT_EQ(stepFrom({}, std::nullopt, ListStep::End, 3), std::nullopt);
}

} // namespace
