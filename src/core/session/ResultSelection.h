// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Which results of the list the user has selected, and which one is current (the one the
// keyboard moves from and the list's menu opens at), as in any list of a desktop program:
// a click selects one result, a Ctrl+click adds or removes one, a Shift+click selects the
// run from the anchor (the result last clicked) to the one clicked, and the arrow keys move
// the current result, with Shift extending the selection as they go.
//
// Results are named by their ids. The order of the list, and which results it shows, are
// passed in by the caller at each step (`order`: the ids shown, from the top down), so a
// sorted, merged or filtered list needs no bookkeeping here beyond retain().

#include <optional>
#include <set>
#include <vector>

namespace zorvane::session {

/// A step of the current result through the list.
enum class ListStep
{
    Up,
    Down,
    PageUp,
    PageDown,
    Home,
    End
};

class ResultSelection
{
public:
    /// A plain click: `id` alone is selected, current and the anchor.
    void clickOn(int id);
    /// A Ctrl+click: `id` joins the selection or leaves it; it becomes current and the anchor.
    void toggle(int id);
    /// A Shift+click: exactly the results from the anchor to `id` in `order` are selected
    /// (`id` alone when there is no anchor shown); `id` becomes current, the anchor stays.
    void extendTo(const std::vector<int>& order, int id);
    /// Every result of `order` is selected; the current result stays.
    void selectAll(const std::vector<int>& order);
    /// Nothing is selected and nothing is current.
    void clear();
    /// Forgets the results no longer in `order` (merged away, filtered out, cleared).
    void retain(const std::vector<int>& order);

    /// Makes `id` current without changing the selection (the focus moved into it).
    void setCurrent(int id) { m_current = id; }
    std::optional<int> current() const { return m_current; }
    bool isSelected(int id) const { return m_selected.count(id) != 0; }
    bool empty() const { return m_selected.empty(); }
    /// The selected results of `order`, from the top down.
    std::vector<int> selectedIn(const std::vector<int>& order) const;

private:
    std::set<int> m_selected;
    std::optional<int> m_current;
    std::optional<int> m_anchor;
};

/// Where `step` takes the current result in `order` (the ids shown, from the top down);
/// `pageRows` is how many results a page step passes (at least 1). With no current result
/// shown, a step down or to the end starts at the top or the bottom; nothing when `order`
/// is empty.
std::optional<int> stepFrom(const std::vector<int>& order, std::optional<int> current,
                            ListStep step, int pageRows);

} // namespace zorvane::session
