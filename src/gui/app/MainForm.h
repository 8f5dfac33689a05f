// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The main window: keyword box, search mode, the search and "try your luck" buttons,
// the result list and the status line. Its searches and address fetches run through a
// SearchSession, whose typed events (results, progress, finished, stopped, failed) fill
// the list and the status line. A failed request says what failed and keeps what was on
// screen; "nothing found" is said only when the service answered so.
//
// Results are selected as in any desktop list (click, Ctrl+click, Shift+click, Ctrl+A, the
// arrow and page keys); Ctrl+C copies the selected addresses, Enter or a double-click hands
// them to the download tool. The list's context menu (right click, the context-menu key at
// the current result) acts on the selection, or on every result, sorts, merges duplicates,
// fetches the addresses of powerful results and stops a powerful search (as Esc does). Files copied
// or handed over are remembered (TakenMarks) and the keywords searched for (KeywordHistory), both
// for the user of the XDG folders at the window's creation.

#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "core/common/Failure.h"
#include "core/handoff/DownloadHandOff.h"
#include "core/platform/Messages.h"
#include "core/session/ResultFilter.h"
#include "core/session/ResultList.h"
#include "core/session/ResultSelection.h"
#include "core/session/SearchSession.h"
#include "core/session/WindowState.h"
#include "gui/app/ResultPanel.h"

class QCloseEvent;
class QCompleter;
class QContextMenuEvent;
class QKeyEvent;
class QLineEdit;
class QMouseEvent;
class QFrame;
class QLabel;
class QMenu;
class QStringListModel;
class QPushButton;
class QScrollArea;
class QScrollBar;
class QStatusBar;
class QTimer;
class ClickLabel;
class ElidedLabel;
class ItemAddressEdit;
class KeywordHistory;
class RadioGroup;
class ResultStack;
class TakenMarks;
class TLoginForm;

namespace zorvane::platform {
class SkinEdit;
}
namespace zorvane::session {
class AddressFetchQueue;
}

class TMainForm : public QWidget
{
    Q_OBJECT

public:
    /// The product shows the login window while the main window is created; tests may
    /// leave it out.
    enum class StartMode
    {
        WithLogin,
        WithoutLogin
    };

    explicit TMainForm(StartMode mode = StartMode::WithLogin);
    ~TMainForm() override;

    /// The handle its service search and detail workers report to (the session's).
    zorvane::platform::WindowHandle handle() const;

    /// The current result panels, in the order they were made.
    const std::vector<QFrame*>& items() const { return ItemList; }

    /// Text of the status line, whole (the line may show it cut).
    QString statusText() const;

    /// The list's context menu while it is open, else nullptr.
    QMenu* resultMenu() const;
    /// True while a powerful search of this window runs (not stopped, not ended).
    bool powerSearchRunning() const;
    /// The keywords offered in the keyword box's drop-down, newest first.
    QStringList keywordHistory() const;
    /// The panels of the selected results, from the top down.
    std::vector<QFrame*> selectedPanels() const;
    /// The panel of the current result, or nullptr.
    QFrame* currentPanel() const;
    /// Hand-offs to the download tool started and not yet answered.
    int handOffsRunning() const;
    /// Opens 下载工具设置, the choice of download tool (window-modal; returns at once).
    void OpenDownloadToolSettings();

    // Controls; each object name equals the member name.
    QFrame* TopPanel = nullptr;
    ClickLabel* Search_Label = nullptr;
    zorvane::platform::SkinEdit* Search_Edit = nullptr;
    QPushButton* Search_Button = nullptr;
    QPushButton* Lucky_Button = nullptr;
    RadioGroup* MainRadioGroup = nullptr;
    QFrame* ContentPanel = nullptr;
    QFrame* FilterPanel = nullptr;
    QLineEdit* Filter_Edit = nullptr;        ///< text the names must contain
    QLineEdit* FilterMinSize_Edit = nullptr; ///< least size, e.g. "700M"
    QLineEdit* FilterMaxSize_Edit = nullptr; ///< largest size
    QScrollArea* Main_ScrollBox = nullptr;
    QScrollBar* Main_ScrollBar = nullptr;
    QFrame* BottomPanel = nullptr;
    QFrame* Bottom_Left_Panel = nullptr;
    QFrame* Bottom_Right_Panel = nullptr;
    QStatusBar* MainStatusBar = nullptr;
    ElidedLabel* MainStatusPanel = nullptr; ///< a long text ends in "…", whole in its tooltip
    ClickLabel* BBS_Link_Label = nullptr;
    ClickLabel* CopyRight_Label = nullptr;

    /// Scrolls the result list by `WheelDelta` pixels (a notch away from the user, +120,
    /// towards the top).
    void DoMouseWheel(int WheelDelta);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate(StartMode mode);
    void buildTopPanel();
    void buildContentPanel();
    void buildFilterBar();
    void buildBottomPanel();

    // Search dispatch.
    void Search_ButtonClick();
    void Search_EditKeyPress();
    void Lucky_ButtonClick();
    void Dispatch();
    /// True when the keyword box holds text; else tells the user and focuses the box.
    bool KeywordsEntered();
    void StartNormalSearch();
    void StartPowerSearch();
    void SetSearchButtonsEnabled(bool Enabled);
    void setStatusText(const QString& text);
    void showMessage(const QString& text);

    // Small extras of the bottom bar and the prompt.
    void Search_LabelClick();
    void BBS_Link_LabelClick();
    void CopyRight_LabelClick();

    // Result list, filled from the session's events.
    void onResults(zorvane::session::SearchKind kind,
                   const std::vector<zorvane::session::FoundResult>& found);
    void onFinished(zorvane::session::SearchKind kind, int count);
    void onFailed(zorvane::session::SearchKind kind, const TFailure& failure);
    void onStopped();
    /// Ends a search on screen: the list shown, the buttons enabled.
    void endSearch();
    /// Clears the list for the first service reply after a start.
    void replaceListOnReply();
    void FillData(const std::vector<zorvane::session::FoundResult>& found);
    void ClearData();
    /// Adds a result above all others and builds its panel.
    void addResultPanel(int n, const TResultPanelData& data, std::optional<qint64> bytes);
    /// Builds the panel of `entry` on top of the list: the one way panels are made.
    void showEntry(const ResultEntry& entry, bool atBottom = false);
    /// Destroys the panels and builds them again from m_results, top down as it stands.
    void rebuildList();
    /// Destroys every panel (not the results they show).
    void destroyPanels();
    /// The panel of the entry with `id`, or nullptr.
    QFrame* panelOf(int id) const;
    /// Puts the panels' controls into the Tab order from the top down, after the list.
    void orderTabChain();

    // Selection and keyboard.
    /// The ids of the results shown (not filtered out), from the top down.
    std::vector<int> shownIds() const;
    /// The id of the result whose panel holds `widget`, if any.
    std::optional<int> resultIdAt(const QWidget* widget) const;
    /// The selected results' ids, from the top down.
    std::vector<int> selectedIds() const;
    bool listMousePress(QMouseEvent& event);
    bool listDoubleClick(QMouseEvent& event);
    bool listKeyPress(QKeyEvent& event);
    /// Moves the current result by `step`, selecting it (or extending the selection).
    void moveCurrent(zorvane::session::ListStep step, Qt::KeyboardModifiers modifiers);
    /// Shows which panels are selected and which is current.
    void refreshSelectionLook();
    /// Scrolls the panel of `id` into view.
    void scrollToResult(int id);
    /// The focus moved: a control of a panel makes its result current.
    void onFocusChanged(QWidget* now);
    /// Results a page key passes: those the list's view shows at once.
    int pageRows() const;

    // Filter.
    /// Reads the filter boxes and shows the results they let through.
    void applyFilter();
    /// Applies the filter at once when typing in its boxes left it waiting for a pause
    /// (Enter, or the keyboard leaving the box).
    void applyPendingFilter();
    /// Shows or hides the panel of `entry` as the filter says.
    void filterPanel(const ResultEntry& entry);
    /// The status line's count of the list: "共 N 个资源", with the pages read after a
    /// powerful search, and "显示 n / " before it while the filter hides results.
    void showCount();

    // Result tools (context menu, Esc).
    void ContentPanelContextMenu(const QPoint& globalPos);
    /// Opens the list's menu at the current result (the context-menu key).
    void openMenuAtCurrent();
    bool listContextMenu(QContextMenuEvent& event);
    void CopySelectedAddresses();
    void SendSelectedToDownloader();
    void CopySelectedNames();
    void OpenSelectedDetailPages();
    /// The known addresses of the selected results; empty when there is none, after the
    /// user was told why (nothing selected, or no address fetched yet).
    QStringList selectedAddresses();
    /// The known addresses of the results with `ids`, in their order.
    QStringList addressesOf(const std::vector<int>& ids) const;
    /// Hands `addresses` to the download tool at once, asking first when there are many;
    /// tells the user how it went.
    void sendToDownloader(const QStringList& addresses);
    /// Asks the user `question`; true when they agreed.
    bool askUser(const QString& question);
    bool listToolsAvailable() const;
    void CopyAllAddresses();
    void SendAllToDownloader();
    void SortBySize();
    void SortByName();
    void MergeDuplicates();
    /// Stops the powerful search and the fetching of all addresses (Esc, 停止).
    void StopPowerSearch();
    /// The search button reads 停止 while a powerful search or a fetch of all runs.
    void updateSearchButton();
    void FetchAllAddresses();
    void onFetchAllProgress(int done, int total);
    void onFetchAllEnded(int fetched, int missingOrFailed, bool stopped);
    void PageProgress(int page, int pages, int sitePages);
    /// Scrolls the list to its top.
    void showTop();
    /// Puts m_results in the order last chosen, if any, and builds the list again; false
    /// when the list is in the order found.
    bool applyChosenOrder();
    /// Restores what the window remembered of the last run.
    void restoreState();
    /// Places the bars and the list for the window's size.
    void layOutBars();

    // Taken files and keyword history.
    /// Remembers the files of `addresses` as taken and marks their panels.
    void markTaken(const QStringList& addresses);
    bool isTaken(const QString& address) const;
    void rememberKeywords();

    // Item actions, each on the result with `id` (captured when its panel was built).
    void ItemCopyButtonClick(int id);
    void ItemThunderButtonClick(int id);
    void PowerItemThunderButtonClick(int id);
    void ItemED2KShowEditClick(ItemAddressEdit* edit);
    void ItemGetAddressButtonClick(int id);
    void onAddressFetched(int id, const QString& address);
    void onAddressMissing(int id);
    void onAddressFailed(int id, const TFailure& failure);
    /// The address of the result with `id` could not be fetched, for `reason`.
    void addressNotFetched(int id, const QString& reason);
    /// Shows the fetching (or idle) state of the result's panel.
    void showFetching(int id, bool fetching);
    /// Hands `address` to the download tool (off the GUI thread).
    void handToThunder(const QString& address);
    /// A hand-off ended: marks what the tool took and says what it refused.
    void onHandedOver(int request, const zorvane::handoff::HandOffOutcome& outcome);
    /// The address of the result with `id`; empty when there is none (yet).
    QString addressOf(int id) const;

    /// Runs `action`; an error it raises is shown in a message box.
    template <typename Action> void guarded(Action&& action);

    zorvane::session::SearchSession* m_session = nullptr; // a child of the window
    QPointer<TLoginForm> LoginForm;
    std::vector<QFrame*> ItemList;
    ResultList m_results; ///< what ItemList shows, from the top down
    /// The controls of each panel, by the id of the result it shows.
    std::unordered_map<int, TResultPanelControls> m_panels;
    ResultStack* m_listContent = nullptr;
    int m_nextPowerItem = 0;
    int m_pagesRead = 0; ///< the powerful search's last result page, from 1
    int m_sitePages = 0; ///< the site's result pages for it
    /// The list's order as last chosen; choosing it again turns it round. Remembered
    /// between runs, it orders every later result list too.
    zorvane::session::ListOrder m_sortOrder = zorvane::session::ListOrder::AsFound;
    bool m_sortReversed = false;
    /// A service search started since the list was last filled: its reply replaces it.
    bool m_replaceListOnReply = false;
    std::unique_ptr<TakenMarks> m_marks;
    bool m_marksFailureTold = false; ///< the notice that marks are not saved was shown
    std::unique_ptr<KeywordHistory> m_history;
    QStringListModel* m_historyModel = nullptr;
    QCompleter* m_completer = nullptr;
    QPointer<QMenu> m_resultMenu;
    zorvane::session::ResultSelection m_selection;
    ResultFilter m_filter;
    /// Restarted by each keystroke in the filter boxes; the filter applies when it runs
    /// out. Filtering a long list takes longer than a frame: per keystroke, typing would
    /// stutter. A child of the window.
    QTimer* m_filterPause = nullptr;
    /// The last search that ended was a powerful one whose site pages are known.
    bool m_countPages = false;
    zorvane::session::AddressFetchQueue* m_fetchQueue = nullptr; // a child of the window
    zorvane::handoff::DownloadHandOff* m_handOff = nullptr;      // a child of the window
    /// The hand-offs under way, by request: true when the window says how many went.
    std::map<int, bool> m_handOffCounted;
    /// The Tab order's last control in the list (the bottom panel's last one), or nullptr.
    QPointer<QWidget> m_lastTabStop;
};

template <typename Action> void TMainForm::guarded(Action&& action)
{
    try {
        action();
    } catch (const std::exception& error) {
        showMessage(QString::fromUtf8(error.what()));
    }
}
