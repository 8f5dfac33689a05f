#pragma once

// The main window: keyword box, search mode, the search and "try your luck" buttons,
// the result list and the status line. It starts one worker per request and takes the
// workers' answers by window message on its handle: 2024 (service reply), 1025
// (powerful-search progress and results) and 1028 (one fetched address); each powerful
// search reports on a handle of its own, so that it can be stopped.
//
// The list's context menu copies or hands over every address at once, sorts, merges
// duplicates and stops a powerful search (as Esc does). Files copied or handed over are
// remembered (TakenMarks) and the keywords searched for (KeywordHistory), both for the
// user of the XDG folders at the window's creation.

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "core/session/ResultList.h"
#include "gui/app/ResultPanel.h"
#include "core/platform/Messages.h"

class QCompleter;
class QFrame;
class QLabel;
class QMenu;
class QStringListModel;
class QPushButton;
class QScrollArea;
class QScrollBar;
class QStatusBar;
class ClickLabel;
class ItemAddressEdit;
class KeywordHistory;
class PowerSearchRun;
class RadioGroup;
class ResultStack;
class TakenMarks;
class TLoginForm;

namespace zorvane::platform {
class SkinEdit;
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

    /// The window's message handle, given to every worker it starts.
    zorvane::platform::WindowHandle handle() const { return m_window.handle(); }

    /// The current result panels, in the order they were made.
    const std::vector<QFrame*>& items() const { return ItemList; }

    /// Text of the status line.
    QString statusText() const;

    /// The list's context menu while it is open, else nullptr.
    QMenu* resultMenu() const;
    /// True while a powerful search of this window runs (not stopped, not ended).
    bool powerSearchRunning() const;
    /// The keywords offered in the keyword box's drop-down, newest first.
    QStringList keywordHistory() const;

    // Controls; each object name equals the member name.
    QFrame* TopPanel = nullptr;
    ClickLabel* Search_Label = nullptr;
    zorvane::platform::SkinEdit* Search_Edit = nullptr;
    QPushButton* Search_Button = nullptr;
    QPushButton* Lucky_Button = nullptr;
    RadioGroup* MainRadioGroup = nullptr;
    QFrame* ContentPanel = nullptr;
    QScrollArea* Main_ScrollBox = nullptr;
    QScrollBar* Main_ScrollBar = nullptr;
    QFrame* BottomPanel = nullptr;
    QFrame* Bottom_Left_Panel = nullptr;
    QFrame* Bottom_Right_Panel = nullptr;
    QStatusBar* MainStatusBar = nullptr;
    QLabel* MainStatusPanel = nullptr;
    ClickLabel* BBS_Link_Label = nullptr;
    ClickLabel* CopyRight_Label = nullptr;

    /// Scrolls the result list by `WheelDelta` pixels (a notch away from the user, +120,
    /// towards the top).
    void DoMouseWheel(int WheelDelta);

protected:
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate(StartMode mode);
    void buildTopPanel();
    void buildContentPanel();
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

    // Result list.
    void ReceiveMessage(zorvane::platform::WParam wParam, zorvane::platform::LParam lParam);
    void UMThreadOver(zorvane::platform::WParam wParam, zorvane::platform::LParam lParam);
    void FillData(const QString& AText);
    void ClearData();
    /// Adds a result above all others and builds its panel.
    void addResultPanel(int n, const TResultPanelData& data, std::optional<qint64> bytes);
    /// Builds the panel of `entry` on top of the list: the one way panels are made.
    void showEntry(const ResultEntry& entry);
    /// Destroys the panels and builds them again from m_results, top down as it stands.
    void rebuildList();
    /// The panel of the entry with `id`, or nullptr.
    QFrame* panelOf(int id) const;

    // Result tools (context menu, Esc).
    void ContentPanelContextMenu(const QPoint& globalPos);
    bool listToolsAvailable() const;
    void CopyAllAddresses();
    void SendAllToDownloader();
    void SortBySize();
    void SortByName();
    void MergeDuplicates();
    void StopPowerSearch();
    void PageProgress(zorvane::platform::WParam page, zorvane::platform::LParam pages);
    /// Drops the runs that ended or were stopped, unless one is handling a message.
    void pruneRuns();

    // Taken files and keyword history.
    /// Remembers the files of `addresses` as taken and marks their panels.
    void markTaken(const QStringList& addresses);
    bool isTaken(const QString& address) const;
    void rememberKeywords();

    // Item actions.
    void ItemCopyButtonClick(QObject* Sender);
    void ItemThunderButtonClick(QObject* Sender);
    void PowerItemThunderButtonClick(QObject* Sender);
    void ItemED2KShowEditClick(QObject* Sender);
    void ItemGetAddressButtonClick(QObject* Sender);
    void UMGetSingleDetail(zorvane::platform::WParam wParam, zorvane::platform::LParam lParam);
    void handToThunder(const QString& address);
    /// The text of the address box in the panel of `Sender`, a control named by
    /// `senderStem` plus the panel's number.
    static QString panelAddress(const QObject& Sender, const char* senderStem);

    /// Runs `action`; an error it raises is shown in a message box.
    template <typename Action> void guarded(Action&& action);

    zorvane::platform::MessageWindow m_window;
    QPointer<TLoginForm> LoginForm;
    std::vector<QFrame*> ItemList;
    ResultList m_results; ///< what ItemList shows, from the top down
    ResultStack* m_listContent = nullptr;
    int m_nextPowerItem = 0;
    /// Results waiting for a detail answer: their id, by the handle of the address box
    /// that asked (a rebuilt panel has a new box; the answer finds the result all the same).
    std::map<zorvane::platform::WindowHandle, int> m_waitingBoxes;
    std::vector<std::unique_ptr<PowerSearchRun>> m_runs;
    std::unique_ptr<TakenMarks> m_marks;
    std::unique_ptr<KeywordHistory> m_history;
    QStringListModel* m_historyModel = nullptr;
    QCompleter* m_completer = nullptr;
    QPointer<QMenu> m_resultMenu;
};
