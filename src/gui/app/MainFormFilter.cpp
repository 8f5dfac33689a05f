// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's filter line above the result list: a text the names must contain and
// two optional size bounds. Filtering hides panels and changes nothing stored: clearing
// the boxes shows every result again. The filter applies after a short pause in typing,
// or at once on Enter.

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>

#include "gui/app/MainForm.h"
#include "gui/app/MainFormTexts.h"
#include "gui/app/ResultStack.h"
#include "gui/platform/Skin.h"

using namespace mainform;

namespace {

inline QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

/// Height of the filter line.
constexpr int kFilterBarHeight = 28;
/// The pause in typing after which the filter applies. One keystroke filtering 1,000
/// results costs about 70 ms of the GUI thread (bench_filter_keystroke), four frames.
constexpr int kFilterPauseMs = 150;

QLineEdit* filterBox(QFrame* bar, const char* name, const char* placeholder,
                     const QString& accessibleName)
{
    auto* box = new QLineEdit(bar);
    box->setObjectName(QLatin1String(name));
    box->setPlaceholderText(text(placeholder));
    box->setAccessibleName(accessibleName);
    box->setClearButtonEnabled(true);
    return box;
}

/// Marks a size box whose text is not a size (the skin draws it red).
void markUnreadable(QLineEdit& box, bool unreadable)
{
    if (box.property("unreadable").toBool() == unreadable) {
        return;
    }
    box.setProperty("unreadable", unreadable);
    zorvane::platform::repolish(box);
}

} // namespace

void TMainForm::buildFilterBar()
{
    FilterPanel = new QFrame(ContentPanel);
    FilterPanel->setObjectName(QStringLiteral("FilterPanel"));
    FilterPanel->setFixedHeight(kFilterBarHeight);
    auto* layout = new QHBoxLayout(FilterPanel);
    layout->setContentsMargins(6, 3, 6, 3);
    layout->setSpacing(4);

    Filter_Edit =
        filterBox(FilterPanel, "Filter_Edit", kFilterPlaceholder, QStringLiteral("筛选名称"));
    layout->addWidget(Filter_Edit, 1);
    auto* sizeLabel = new QLabel(text(kFilterSizeLabel), FilterPanel);
    sizeLabel->setObjectName(QStringLiteral("FilterSize_Label"));
    layout->addWidget(sizeLabel);
    FilterMinSize_Edit = filterBox(FilterPanel, "FilterMinSize_Edit", kFilterMinPlaceholder,
                                   QStringLiteral("最小大小"));
    FilterMaxSize_Edit = filterBox(FilterPanel, "FilterMaxSize_Edit", kFilterMaxPlaceholder,
                                   QStringLiteral("最大大小"));
    for (QLineEdit* box : {FilterMinSize_Edit, FilterMaxSize_Edit}) {
        box->setFixedWidth(96);
        layout->addWidget(box);
    }
    sizeLabel->setBuddy(FilterMinSize_Edit);

    m_filterPause = new QTimer(this);
    m_filterPause->setObjectName(QStringLiteral("FilterPause"));
    m_filterPause->setSingleShot(true);
    m_filterPause->setInterval(kFilterPauseMs);
    connect(m_filterPause, &QTimer::timeout, this, [this] { applyFilter(); });
    for (QLineEdit* box : {Filter_Edit, FilterMinSize_Edit, FilterMaxSize_Edit}) {
        connect(box, &QLineEdit::textChanged, m_filterPause, qOverload<>(&QTimer::start));
        connect(box, &QLineEdit::editingFinished, this, [this] { applyPendingFilter(); });
    }
}

void TMainForm::applyPendingFilter()
{
    if (m_filterPause->isActive()) {
        m_filterPause->stop();
        applyFilter();
    }
}

void TMainForm::applyFilter()
{
    m_filterPause->stop();
    const SizeBounds bounds =
        ParseSizeBounds(FilterMinSize_Edit->text(), FilterMaxSize_Edit->text());
    markUnreadable(*FilterMinSize_Edit, bounds.minUnreadable || bounds.minAboveMax);
    markUnreadable(*FilterMaxSize_Edit, bounds.maxUnreadable || bounds.minAboveMax);
    // An unreadable bound filters nothing until it is mended; the status line says why.
    m_filter = ResultFilter(Filter_Edit->text(), bounds.ok() ? bounds.minBytes : std::nullopt,
                            bounds.ok() ? bounds.maxBytes : std::nullopt);
    // Panels are shown with the list hidden: a panel shown in a shown list lays out the
    // whole list again, which makes showing them all take time in the square of their
    // number. The keyboard stays where it was.
    const QPointer<QWidget> focus = QApplication::focusWidget();
    const bool shown = !Main_ScrollBox->isHidden();
    Main_ScrollBox->hide();
    for (const ResultEntry& entry : m_results.entries()) {
        filterPanel(entry);
    }
    Main_ScrollBox->setVisible(shown);
    if (focus && focus->isVisible() && !focus->hasFocus()) {
        focus->setFocus(Qt::OtherFocusReason);
    }
    m_selection.retain(shownIds());
    refreshSelectionLook();
    // The current result stays in view; without one the list shows its top.
    m_listContent->relayout();
    if (const std::optional<int> current = m_selection.current()) {
        scrollToResult(*current);
    } else {
        showTop();
    }

    if (bounds.minUnreadable || bounds.maxUnreadable) {
        setStatusText(text(kSizeUnreadable)
                          .arg(bounds.minUnreadable ? FilterMinSize_Edit->text()
                                                    : FilterMaxSize_Edit->text()));
    } else if (bounds.minAboveMax) {
        setStatusText(text(kSizeBoundsCrossed));
    } else if (Lucky_Button->isEnabled() && !m_results.empty()) {
        showCount(); // while a search runs, its progress keeps the line
    }
}

void TMainForm::filterPanel(const ResultEntry& entry)
{
    if (QFrame* panel = panelOf(entry.Id)) {
        panel->setHidden(!m_filter.accepts(entry));
    }
}

void TMainForm::showCount()
{
    const auto total = static_cast<int>(m_results.entries().size());
    const QString count = m_countPages
                              ? text(kPowerfulCount).arg(total).arg(m_pagesRead).arg(m_sitePages)
                              : text(kServiceCount).arg(total);
    if (!m_filter.active()) {
        setStatusText(count);
        return;
    }
    setStatusText(text(kShownCount).arg(shownIds().size()).arg(count));
}
