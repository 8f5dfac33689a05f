#pragma once

// The main window: keyword box, search mode, the search and "try your luck" buttons,
// the result list and the status line. It starts one worker per request and takes the
// workers' answers by window message on its handle: 2024 (service reply), 1025
// (powerful-search progress and results) and 1028 (one fetched address).

#include <map>
#include <memory>
#include <vector>

#include <QPointer>
#include <QWidget>

#include "app/ResultPanel.h"
#include "platform/Messages.h"

class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QScrollBar;
class QStatusBar;
class ClickLabel;
class ItemAddressEdit;
class RadioGroup;
class ResultStack;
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
    void addResultPanel(int n, const TResultPanelData& data);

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
    ResultStack* m_listContent = nullptr;
    int m_nextPowerItem = 0;
    /// Address boxes waiting for a detail answer, by their handle.
    std::map<zorvane::platform::WindowHandle, QPointer<ItemAddressEdit>> m_waitingBoxes;
};
