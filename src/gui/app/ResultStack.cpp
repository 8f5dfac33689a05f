// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/app/ResultStack.h"

#include <QVBoxLayout>

namespace {

// Zero margins and spacing set pages and panels edge to edge, with no gaps.
QVBoxLayout* stackLayout(QWidget* owner)
{
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

} // namespace

ResultStack::ResultStack(QWidget* parent) : QWidget(parent), m_layout(stackLayout(this))
{
    m_layout->addStretch(1); // keeps a short list at the top
}

// Top pages hold at most kPanelsPerPage panels each. When the newest one is full, a new page goes
// in at the very top, so the newest panel always comes first. m_topPageCount counts only that
// page.
QWidget* ResultStack::pageForNewPanel()
{
    if (m_pages.empty() || m_topPageCount >= kPanelsPerPage) {
        auto* page = new QWidget(this);
        stackLayout(page);
        m_layout->insertWidget(0, page);
        // A child added after its parent was shown stays hidden until shown.
        if (isVisible()) {
            page->show();
        }
        m_pages.push_back(page);
        m_topPageCount = 0;
    }
    return m_pages.back();
}

void ResultStack::putOnTop(QWidget* panel)
{
    QWidget* page = pageForNewPanel();
    // Index 0 puts the panel above those already on this page.
    static_cast<QVBoxLayout*>(page->layout())->insertWidget(0, panel);
    ++m_topPageCount;
    if (page->isVisible()) {
        panel->show();
    }
}

// Bottom pages fill downward. Each new one goes just above the closing stretch, after all earlier
// pages.
QWidget* ResultStack::pageForPanelAtBottom()
{
    if (m_bottomPages.empty() || m_bottomPageCount >= kPanelsPerPage) {
        auto* page = new QWidget(this);
        stackLayout(page);
        m_layout->insertWidget(m_layout->count() - 1, page); // above the closing stretch
        if (isVisible()) {
            page->show();
        }
        m_bottomPages.push_back(page);
        m_bottomPageCount = 0;
    }
    return m_bottomPages.back();
}

void ResultStack::putAtBottom(QWidget* panel)
{
    QWidget* page = pageForPanelAtBottom();
    page->layout()->addWidget(panel);
    ++m_bottomPageCount;
    if (page->isVisible()) {
        panel->show();
    }
}

// Each page's layout is activated before the stack's own, so the stack sizes its pages from their
// current contents.
void ResultStack::relayout()
{
    for (const std::vector<QWidget*>* pages : {&m_pages, &m_bottomPages}) {
        for (QWidget* page : *pages) {
            page->layout()->activate();
        }
    }
    m_layout->activate();
}

// Deleting a page also deletes the panels it holds as children. The counts return to zero, so the
// next panel starts a new page. The closing stretch stays.
void ResultStack::clearPages()
{
    for (QWidget* page : m_pages) {
        delete page;
    }
    for (QWidget* page : m_bottomPages) {
        delete page;
    }
    m_pages.clear();
    m_bottomPages.clear();
    m_topPageCount = 0;
    m_bottomPageCount = 0;
}
