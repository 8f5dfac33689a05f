// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The content of the result list: panels stacked from the top, the newest above all
// others, or from the bottom, the newest below all others. Panels live in pages of a bounded number
// of panels, so that showing, laying out and painting a list of thousands of panels stays linear in
// their number (a widget with thousands of direct siblings makes every one of these steps scan them
// all). Every panel takes the stack's full width, whatever that width is; the panel itself places
// its parts for it.

#include <vector>

#include <QWidget>

class QVBoxLayout;

class ResultStack : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kPanelsPerPage = 32;

    explicit ResultStack(QWidget* parent = nullptr);

    /// The parent for the next panel: the top page, with room for one more.
    QWidget* pageForNewPanel();
    /// Puts `panel`, made as a child of pageForNewPanel(), above every panel there is.
    void putOnTop(QWidget* panel);
    /// The parent for the next panel at the bottom: the bottom page, with room for one more.
    QWidget* pageForPanelAtBottom();
    /// Puts `panel`, made as a child of pageForPanelAtBottom(), below every panel there is.
    void putAtBottom(QWidget* panel);
    /// Lays the pages and the stack out now (after panels were shown or hidden), so that
    /// panels stand in their places before the next event.
    void relayout();
    /// Drops the pages; call after their panels were destroyed.
    void clearPages();

private:
    QVBoxLayout* m_layout;
    std::vector<QWidget*> m_pages;       ///< pages filled from the top, bottom page first
    int m_topPageCount = 0;              ///< panels in the top page
    std::vector<QWidget*> m_bottomPages; ///< pages filled from the bottom, top page first
    int m_bottomPageCount = 0;           ///< panels in the bottom page
};
