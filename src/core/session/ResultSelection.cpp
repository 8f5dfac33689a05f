// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/session/ResultSelection.h"

#include <algorithm>

namespace zorvane::session {

namespace {

/// Index of `id` in `order`, or -1.
long indexOf(const std::vector<int>& order, std::optional<int> id)
{
    // With no id, such as no anchor, nothing is found.
    if (!id) {
        return -1;
    }
    const auto found = std::find(order.begin(), order.end(), *id);
    return found == order.end() ? -1 : found - order.begin();
}

} // namespace

void ResultSelection::clickOn(int id)
{
    m_selected = {id};
    m_current = id;
    m_anchor = id;
}

void ResultSelection::toggle(int id)
{
    // erase() returns 0 when the id was not selected; only then is it inserted.
    if (!m_selected.erase(id)) {
        m_selected.insert(id);
    }
    m_current = id;
    m_anchor = id;
}

void ResultSelection::extendTo(const std::vector<int>& order, int id)
{
    const long to = indexOf(order, id);
    long from = indexOf(order, m_anchor);
    // An id that is not shown leaves the selection, the current result and the anchor unchanged.
    if (to < 0) {
        return; // not shown: nothing to extend to
    }
    // If there is no anchor, or it has been filtered or merged away, the run starts and ends at
    // `id`, and `id` becomes the anchor.
    if (from < 0) {
        from = to;
        m_anchor = id;
    }
    m_selected.clear();
    // For example, with order {7, 3, 9, 4}, anchor 9 and id 3, from is 2 and to is 1, so exactly 3
    // and 9 are selected.
    for (long i = std::min(from, to); i <= std::max(from, to); ++i) {
        m_selected.insert(order[static_cast<std::size_t>(i)]);
    }
    m_current = id;
}

void ResultSelection::selectAll(const std::vector<int>& order)
{
    // Ids that were selected but are not in `order` are dropped from the selection.
    m_selected = std::set<int>(order.begin(), order.end());
}

void ResultSelection::clear()
{
    m_selected.clear();
    m_current.reset();
    m_anchor.reset();
}

void ResultSelection::retain(const std::vector<int>& order)
{
    const std::set<int> shown(order.begin(), order.end());
    // An id that is hidden only by a filter is forgotten too, so it is no longer selected when it
    // shows again.
    std::erase_if(m_selected, [&](int id) { return shown.count(id) == 0; });
    if (m_current && shown.count(*m_current) == 0) {
        m_current.reset();
    }
    if (m_anchor && shown.count(*m_anchor) == 0) {
        m_anchor.reset();
    }
}

std::vector<int> ResultSelection::selectedIn(const std::vector<int>& order) const
{
    std::vector<int> result;
    for (const int id : order) {
        if (isSelected(id)) {
            result.push_back(id);
        }
    }
    return result;
}

std::optional<int> stepFrom(const std::vector<int>& order, std::optional<int> current,
                            ListStep step, int pageRows)
{
    if (order.empty()) {
        return std::nullopt;
    }
    const long last = static_cast<long>(order.size()) - 1;
    // A pageRows of 0 or less moves one row.
    const long page = std::max(pageRows, 1);
    const long at = indexOf(order, current);
    long to = 0;
    switch (step) {
    case ListStep::Home:
        to = 0;
        break;
    case ListStep::End:
        to = last;
        break;
    case ListStep::Up:
        // If there is no current result shown, Up starts at the bottom, and Down, PageUp and
        // PageDown start at the top.
        to = at < 0 ? last : at - 1;
        break;
    case ListStep::Down:
        to = at < 0 ? 0 : at + 1;
        break;
    case ListStep::PageUp:
        to = at < 0 ? 0 : at - page;
        break;
    case ListStep::PageDown:
        to = at < 0 ? 0 : at + page;
        break;
    }
    // Clamping keeps page steps inside the list: with five ids, current at index 3 and a page of
    // 10, PageDown gives 13, which becomes index 4.
    return order[static_cast<std::size_t>(std::clamp(to, 0L, last))];
}

} // namespace zorvane::session
