// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's result list as a list: selecting results with the mouse and the
// keyboard, the current result, the Tab order of the panels, and the actions on the
// selection (copy, hand to the download tool, copy names, open detail pages).

#include <algorithm>
#include <utility>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>

#include "core/common/Settings.h"
#include "gui/app/ItemAddressEdit.h"
#include "gui/app/MainForm.h"
#include "gui/app/MainFormTexts.h"
#include "gui/app/ResultStack.h"

namespace {

using zorvane::session::ListStep;

using namespace mainform;

/// More detail pages than this open only after the user agreed.
constexpr int kPagesOpenedWithoutAsking = 5;

inline QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

// ---- What the list shows -------------------------------------------------------------

std::vector<int> TMainForm::shownIds() const
{
    std::vector<int> ids;
    ids.reserve(m_results.entries().size());
    for (const ResultEntry& entry : m_results.entries()) {
        const QFrame* panel = panelOf(entry.Id);
        if (panel != nullptr && !panel->isHidden()) {
            ids.push_back(entry.Id);
        }
    }
    return ids;
}

std::optional<int> TMainForm::resultIdAt(const QWidget* widget) const
{
    for (; widget != nullptr && widget != m_listContent; widget = widget->parentWidget()) {
        const QVariant id = widget->property("resultId");
        if (id.isValid()) {
            return id.toInt();
        }
    }
    return std::nullopt;
}

std::vector<int> TMainForm::selectedIds() const
{
    return m_selection.selectedIn(shownIds());
}

std::vector<QFrame*> TMainForm::selectedPanels() const
{
    std::vector<QFrame*> panels;
    for (const int id : selectedIds()) {
        panels.push_back(panelOf(id));
    }
    return panels;
}

QFrame* TMainForm::currentPanel() const
{
    const std::optional<int> current = m_selection.current();
    return current ? panelOf(*current) : nullptr;
}

void TMainForm::orderTabChain()
{
    // Panels are made in any order (a reply is built from its end); the Tab key walks them
    // as the user reads them, from the top down, each panel's controls left to right.
    QWidget* previous = m_listContent;
    for (const ResultEntry& entry : m_results.entries()) {
        const auto found = m_panels.find(entry.Id);
        if (found == m_panels.end()) {
            continue;
        }
        previous = ChainResultPanelTabOrder(previous, found->second);
    }
    m_lastTabStop = previous == m_listContent ? nullptr : previous;
}

int TMainForm::pageRows() const
{
    return std::max(1, Main_ScrollBox->viewport()->height() / kResultPanelHeight);
}

// ---- Look ----------------------------------------------------------------------------

void TMainForm::refreshSelectionLook()
{
    const std::optional<int> current = m_selection.current();
    for (const auto& [id, controls] : m_panels) {
        SetResultPanelSelected(*controls.Panel, m_selection.isSelected(id), current == id);
    }
}

void TMainForm::scrollToResult(int id)
{
    if (QFrame* panel = panelOf(id)) {
        Main_ScrollBox->ensureWidgetVisible(panel, 0, 0);
    }
}

void TMainForm::onFocusChanged(QWidget* now)
{
    if (now == nullptr || now == m_listContent || !m_listContent->isAncestorOf(now)) {
        return;
    }
    if (const std::optional<int> id = resultIdAt(now)) {
        m_selection.setCurrent(*id);
        refreshSelectionLook();
        scrollToResult(*id);
    }
}

// ---- Mouse and keys ------------------------------------------------------------------

bool TMainForm::listMousePress(QMouseEvent& event)
{
    if (event.button() != Qt::LeftButton && event.button() != Qt::RightButton) {
        return false;
    }
    QWidget* target =
        m_listContent->childAt(m_listContent->mapFromGlobal(event.globalPosition().toPoint()));
    const std::optional<int> id = resultIdAt(target);
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    if (event.button() == Qt::RightButton) {
        // A right click on a result outside the selection selects it alone; on a selected
        // one it keeps the selection for the menu.
        if (id && !m_selection.isSelected(*id)) {
            m_selection.clickOn(*id);
            refreshSelectionLook();
        }
        return false; // the menu opens from the context-menu event
    }
    m_listContent->setFocus(Qt::MouseFocusReason);
    if (!id) {
        if (!(modifiers & (Qt::ControlModifier | Qt::ShiftModifier))) {
            m_selection.clear(); // a click beside every result
        }
    } else if (modifiers & Qt::ShiftModifier) {
        m_selection.extendTo(shownIds(), *id);
    } else if (modifiers & Qt::ControlModifier) {
        m_selection.toggle(*id);
    } else {
        m_selection.clickOn(*id);
    }
    refreshSelectionLook();
    return true;
}

bool TMainForm::listDoubleClick(QMouseEvent& event)
{
    if (event.button() != Qt::LeftButton) {
        return false;
    }
    QWidget* target =
        m_listContent->childAt(m_listContent->mapFromGlobal(event.globalPosition().toPoint()));
    const std::optional<int> id = resultIdAt(target);
    if (!id) {
        return false;
    }
    if (!m_selection.isSelected(*id)) {
        m_selection.clickOn(*id);
        refreshSelectionLook();
    }
    SendSelectedToDownloader();
    return true;
}

bool TMainForm::listKeyPress(QKeyEvent& event)
{
    if (event.matches(QKeySequence::SelectAll)) {
        m_selection.selectAll(shownIds());
        refreshSelectionLook();
        return true;
    }
    if (event.matches(QKeySequence::Copy)) {
        CopySelectedAddresses();
        return true;
    }
    const Qt::KeyboardModifiers modifiers =
        event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    // The keys that move the current result.
    static constexpr std::pair<int, ListStep> kSteps[] = {
        {Qt::Key_Up, ListStep::Up},         {Qt::Key_Down, ListStep::Down},
        {Qt::Key_PageUp, ListStep::PageUp}, {Qt::Key_PageDown, ListStep::PageDown},
        {Qt::Key_Home, ListStep::Home},     {Qt::Key_End, ListStep::End}};
    for (const auto& [key, step] : kSteps) {
        if (event.key() == key) {
            moveCurrent(step, modifiers);
            return true;
        }
    }
    switch (event.key()) {
    case Qt::Key_Space:
        if (const std::optional<int> current = m_selection.current()) {
            if (modifiers & Qt::ControlModifier) {
                m_selection.toggle(*current);
            } else {
                m_selection.clickOn(*current);
            }
            refreshSelectionLook();
        }
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (modifiers == Qt::NoModifier) {
            SendSelectedToDownloader();
            return true;
        }
        return false;
    case Qt::Key_Menu:
        openMenuAtCurrent();
        return true;
    case Qt::Key_F10:
        if (modifiers == Qt::ShiftModifier) {
            openMenuAtCurrent();
            return true;
        }
        return false;
    default:
        return false;
    }
}

void TMainForm::moveCurrent(ListStep step, Qt::KeyboardModifiers modifiers)
{
    const std::vector<int> order = shownIds();
    const std::optional<int> to =
        zorvane::session::stepFrom(order, m_selection.current(), step, pageRows());
    if (!to) {
        return;
    }
    if (modifiers & Qt::ShiftModifier) {
        m_selection.extendTo(order, *to);
    } else if (modifiers & Qt::ControlModifier) {
        m_selection.setCurrent(*to); // moves without selecting (Ctrl+Space selects)
    } else {
        m_selection.clickOn(*to);
    }
    refreshSelectionLook();
    scrollToResult(*to);
}

// ---- Menu ----------------------------------------------------------------------------

bool TMainForm::listContextMenu(QContextMenuEvent& event)
{
    if (event.reason() == QContextMenuEvent::Keyboard) {
        // The key press opened it already (a real key sends both the press and this).
        if (!(m_resultMenu && m_resultMenu->isVisible())) {
            openMenuAtCurrent();
        }
        return true;
    }
    ContentPanelContextMenu(event.globalPos());
    return true;
}

void TMainForm::openMenuAtCurrent()
{
    QPoint at = ContentPanel->mapToGlobal(QPoint(20, 20));
    if (const std::optional<int> current = m_selection.current()) {
        scrollToResult(*current);
        if (const QFrame* panel = panelOf(*current)) {
            at = panel->mapToGlobal(QPoint(100, 30));
        }
    }
    ContentPanelContextMenu(at);
}

// ---- Actions on the selection ----------------------------------------------------------

QStringList TMainForm::addressesOf(const std::vector<int>& ids) const
{
    QStringList addresses;
    for (const int id : ids) {
        const QString address = addressOf(id);
        if (!address.isEmpty()) {
            addresses << address;
        }
    }
    return addresses;
}

QStringList TMainForm::selectedAddresses()
{
    const std::vector<int> ids = selectedIds();
    if (ids.empty()) {
        showMessage(text(kNothingSelected));
        return {};
    }
    const QStringList addresses = addressesOf(ids);
    if (addresses.isEmpty()) {
        showMessage(text(kFetchAddressFirst));
    }
    return addresses;
}

void TMainForm::CopySelectedAddresses()
{
    guarded([&] {
        const QStringList addresses = selectedAddresses();
        if (addresses.isEmpty()) {
            return;
        }
        QGuiApplication::clipboard()->setText(addresses.join(QLatin1Char('\n')),
                                              QClipboard::Clipboard);
        markTaken(addresses);
        setStatusText(text(kCopiedAll).arg(addresses.size()));
    });
}

void TMainForm::SendSelectedToDownloader()
{
    const QStringList addresses = selectedAddresses();
    if (!addresses.isEmpty()) {
        sendToDownloader(addresses);
    }
}

void TMainForm::CopySelectedNames()
{
    QStringList names;
    for (const int id : selectedIds()) {
        if (const ResultEntry* entry = m_results.find(id)) {
            names << entry->Data.Name;
        }
    }
    if (names.isEmpty()) {
        showMessage(text(kNothingSelected));
        return;
    }
    QGuiApplication::clipboard()->setText(names.join(QLatin1Char('\n')), QClipboard::Clipboard);
    setStatusText(text(kCopiedNames).arg(names.size()));
}

void TMainForm::OpenSelectedDetailPages()
{
    // A detail address comes from the site's page as written there: relative ones are the
    // site's own, and only web pages open (never a file or a program the page names).
    const QUrl site(QString::fromUtf8(SiteRoot()) + QLatin1Char('/'));
    QList<QUrl> pages;
    for (const int id : selectedIds()) {
        const ResultEntry* entry = m_results.find(id);
        if (!entry || entry->Data.DetailUrl.isEmpty()) {
            continue;
        }
        const QUrl page = site.resolved(QUrl(entry->Data.DetailUrl));
        if (page.isValid() &&
            (page.scheme() == QLatin1String("http") || page.scheme() == QLatin1String("https"))) {
            pages << page;
        }
    }
    if (pages.size() > kPagesOpenedWithoutAsking &&
        !askUser(text(kOpenManyPages).arg(pages.size()))) {
        return;
    }
    // No web page among them, or no browser that took one: the user hears of it.
    bool opened = !pages.isEmpty();
    for (const QUrl& page : pages) {
        opened = QDesktopServices::openUrl(page) && opened;
    }
    if (!opened) {
        showMessage(text(kCannotOpenPages));
    }
}
