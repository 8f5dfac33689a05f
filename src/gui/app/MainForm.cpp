#include "gui/app/MainForm.h"

#include <algorithm>
#include <exception>

#include <QAbstractItemView>
#include <QClipboard>
#include <QCompleter>
#include <QDesktopServices>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QShortcut>
#include <QStatusBar>
#include <QStringListModel>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "gui/app/ClickLabel.h"
#include "core/session/FileSize.h"
#include "gui/app/ItemAddressEdit.h"
#include "gui/app/ItemLookup.h"
#include "core/session/KeywordHistory.h"
#include "core/session/MergeKey.h"
#include "core/session/PowerSearchRun.h"
#include "gui/app/RadioGroup.h"
#include "gui/app/ResultStack.h"
#include "core/session/ServiceReply.h"
#include "core/session/SizeBytes.h"
#include "core/session/TakenMarks.h"
#include "core/common/LogFile.h"
#include "core/common/MessageNumbers.h"
#include "core/common/SearchObjList.h"
#include "core/common/Settings.h"
#include "core/common/SharedRecords.h"
#include "core/common/TextHelpers.h"
#include "gui/login/LoginForm.h"
#include "protocol/CodePage.h"
#include "core/platform/ProgramFolder.h"
#include "gui/platform/SkinEdit.h"
#include "gui/platform/SkinMessage.h"
#include "core/platform/Thread.h"
#include "core/platform/ThunderAgent.h"
#include "core/workers/ExtractPageThread.h"
#include "core/workers/SearchDetailThread.h"
#include "core/workers/SearchThread.h"

namespace platform = zorvane::platform;

namespace {

// The window's texts.
const char* const kCaption = "ZorvaneV1.1--QQ群：604712839";
const char* const kEnterKeywords = "请输入搜索关键词!";
const char* const kNoLuckInPowerMode = "强力搜索不能碰运气!";
const char* const kPowerSearchNotice = "强力搜索速度较慢，请耐心等待！";
const char* const kNoResult = "没有搜索到资源！";
const char* const kSearching = "正在搜索";
const char* const kLuckSearching = "资源搜索中...";
const char* const kSearchDone = "资源搜索完成";
const char* const kCopied = "复制成功！";
const char* const kFetchAddressFirst = "请先获取下载地址！";
const char* const kFetchFailed = "获取下载地址失败！";
const char* const kStopped = "已停止";
const char* const kPageProgress = "正在搜索（第 %1/%2 页）";
const char* const kCopiedAll = "已复制 %1 个下载地址！";
const char* const kNothingToCopy = "没有可复制的下载地址！";
const char* const kSentAll = "已将 %1 个下载地址发送到下载工具！";
const char* const kNothingToSend = "没有可发送的下载地址！";
const char* const kMerged = "已合并 %1 个重复项！";
const char* const kNoDuplicates = "没有重复项！";
const char* const kCopyright = "Zorvane V1.1\n"
                               "版权所有 © 2026 Zorvane 开发组。\n\n"
                               "本软件免费提供，仅用于检索互联网上公开的电驴（ed2k）资源链接，"
                               "不存储、不提供任何文件。请遵守当地法律法规，尊重他人版权。\n\n"
                               "联系邮箱：support@zorvane.example";

const char* const kUpdaterName = "Bremupd";
const char* const kUpdaterVersion = "1.0";

// The list's context menu.
const char* const kMenuCopyAll = "复制全部地址";
const char* const kMenuSendAll = "全部发送到下载工具";
const char* const kMenuSortBySize = "按大小排序";
const char* const kMenuSortByName = "按名称排序";
const char* const kMenuMerge = "合并重复项";
const char* const kMenuStop = "停止搜索";

/// Entries shown in the keyword box's drop-down at once.
constexpr int kHistoryRowsShown = 10;

inline QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

/// The agent's AddTask for one address, with the arguments it expects after it.
void addTask(platform::AutomationObject& agent, const QString& address)
{
    agent.Invoke(QStringLiteral("AddTask"),
                 {address, QString(), QString(), QString(), QString(),
                  QVariant::fromValue<qint8>(-1), QVariant::fromValue<qint32>(0),
                  QVariant::fromValue<qint8>(-1)});
}

QFrame* frame(const char* name, QWidget* parent, QRect geometry, bool border)
{
    auto* result = new QFrame(parent);
    result->setObjectName(QLatin1String(name));
    result->setGeometry(geometry);
    result->setFrameShape(border ? QFrame::StyledPanel : QFrame::NoFrame);
    return result;
}

} // namespace

TMainForm::TMainForm(StartMode mode)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(text(kCaption));
    setFixedSize(494, 371);
    buildTopPanel();
    buildContentPanel();
    buildBottomPanel();

    m_window.setHandler(Msg::SearchResult,
                        [this](platform::WParam w, platform::LParam l) { ReceiveMessage(w, l); });
    m_window.setHandler(Msg::ThreadOver,
                        [this](platform::WParam w, platform::LParam l) { UMThreadOver(w, l); });
    m_window.setHandler(Msg::GetSingleDetail, [this](platform::WParam w, platform::LParam l) {
        UMGetSingleDetail(w, l);
    });

    m_marks = std::make_unique<TakenMarks>(TakenMarks::defaultPath());
    if (!m_marks->persistent()) {
        WriteLog(QStringLiteral("E1"), zorvane::protocol::toAnsi(QStringLiteral("taken marks kept for this "
                                                                       "run only: ") +
                                                        m_marks->error()));
    }
    m_history = std::make_unique<KeywordHistory>(KeywordHistory::defaultPath());
    m_historyModel->setStringList(m_history->keywords());

    auto* stop = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    stop->setObjectName(QStringLiteral("StopShortcut"));
    connect(stop, &QShortcut::activated, this, [this] {
        // Esc closes the keyword drop-down first; the window's shortcut would take it away.
        if (m_completer->popup()->isVisible()) {
            m_completer->popup()->hide();
            return;
        }
        StopPowerSearch();
    });

    // Centred on the screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        move(screen->availableGeometry().center() - rect().center());
    }
    FormCreate(mode);
}

TMainForm::~TMainForm()
{
    m_runs.clear(); // every running search asked to stop, its later messages refused
}

void TMainForm::FormCreate(StartMode mode)
{
    if (mode == StartMode::WithLogin) {
        LoginForm = new TLoginForm(this);
        LoginForm->exec();
    }
    ItemList.clear();
}

void TMainForm::buildTopPanel()
{
    TopPanel = frame("TopPanel", this, QRect(0, 0, 494, 49), true);

    Search_Label = new ClickLabel(QStringLiteral("请输入关键词："), TopPanel);
    Search_Label->setObjectName(QStringLiteral("Search_Label"));
    Search_Label->setGeometry(11, 16, 90, 21);
    connect(Search_Label, &ClickLabel::clicked, this, [this] { Search_LabelClick(); });

    Search_Edit = new platform::SkinEdit(TopPanel);
    Search_Edit->setObjectName(QStringLiteral("Search_Edit"));
    Search_Edit->setGeometry(115, 13, 134, 20);
    connect(Search_Edit, &QLineEdit::returnPressed, this, [this] { Search_EditKeyPress(); });

    // Earlier keywords containing what is typed, in a drop-down under the box.
    m_historyModel = new QStringListModel(this);
    m_completer = new QCompleter(m_historyModel, this);
    m_completer->setObjectName(QStringLiteral("KeywordHistoryCompleter"));
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_completer->setFilterMode(Qt::MatchContains);
    m_completer->setCompletionMode(QCompleter::PopupCompletion);
    m_completer->setMaxVisibleItems(kHistoryRowsShown);
    m_completer->popup()->setObjectName(QStringLiteral("KeywordHistoryPopup"));
    Search_Edit->setCompleter(m_completer);

    Search_Button = new QPushButton(QStringLiteral("搜索"), TopPanel);
    Search_Button->setObjectName(QStringLiteral("Search_Button"));
    Search_Button->setGeometry(263, 11, 63, 25);
    Search_Button->setCursor(Qt::PointingHandCursor);
    connect(Search_Button, &QPushButton::clicked, this, [this] { Search_ButtonClick(); });

    Lucky_Button = new QPushButton(QStringLiteral("碰碰运气"), TopPanel);
    Lucky_Button->setObjectName(QStringLiteral("Lucky_Button"));
    Lucky_Button->setGeometry(337, 11, 70, 25);
    Lucky_Button->setCursor(Qt::PointingHandCursor);
    connect(Lucky_Button, &QPushButton::clicked, this, [this] { Lucky_ButtonClick(); });

    MainRadioGroup =
        new RadioGroup({QStringLiteral("正常搜索"), QStringLiteral("强力搜索")}, TopPanel);
    MainRadioGroup->setObjectName(QStringLiteral("MainRadioGroup"));
    MainRadioGroup->setGeometry(416, 5, 78, 39);
    MainRadioGroup->setItemIndex(0);
}

void TMainForm::buildContentPanel()
{
    ContentPanel = frame("ContentPanel", this, QRect(0, 49, 494, 371 - 49 - 19), false);
    auto* layout = new QHBoxLayout(ContentPanel);
    layout->setContentsMargins(0, 0, 0, 0);

    Main_ScrollBox = new QScrollArea(ContentPanel);
    Main_ScrollBox->setObjectName(QStringLiteral("Main_ScrollBox"));
    Main_ScrollBox->setFrameShape(QFrame::NoFrame);
    Main_ScrollBox->setFocusPolicy(Qt::NoFocus);
    Main_ScrollBox->setWidgetResizable(true);
    Main_ScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Main_ScrollBox->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    layout->addWidget(Main_ScrollBox);

    Main_ScrollBar = new QScrollBar(Qt::Vertical);
    Main_ScrollBar->setObjectName(QStringLiteral("Main_ScrollBar"));
    Main_ScrollBar->setFocusPolicy(Qt::NoFocus);
    Main_ScrollBox->setVerticalScrollBar(Main_ScrollBar); // the box takes it over

    m_listContent = new ResultStack;
    m_listContent->setObjectName(QStringLiteral("Main_ScrollBoxContent"));
    Main_ScrollBox->setWidget(m_listContent);
    Main_ScrollBox->viewport()->installEventFilter(this);

    // A click on the list gives it the focus, so that the context-menu key reaches it;
    // a right click anywhere on it, or that key, opens the list's menu.
    m_listContent->setFocusPolicy(Qt::ClickFocus);
    ContentPanel->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ContentPanel, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { ContentPanelContextMenu(ContentPanel->mapToGlobal(pos)); });
}

void TMainForm::buildBottomPanel()
{
    BottomPanel = frame("BottomPanel", this, QRect(0, 371 - 19, 494, 19), false);
    Bottom_Left_Panel = frame("Bottom_Left_Panel", BottomPanel, QRect(0, 0, 280, 19), false);
    Bottom_Right_Panel = frame("Bottom_Right_Panel", BottomPanel, QRect(280, 0, 214, 19), false);

    MainStatusBar = new QStatusBar(Bottom_Left_Panel);
    MainStatusBar->setObjectName(QStringLiteral("MainStatusBar"));
    MainStatusBar->setSizeGripEnabled(false);
    MainStatusBar->setGeometry(0, 0, 280, 19);
    MainStatusPanel = new QLabel(MainStatusBar);
    MainStatusPanel->setObjectName(QStringLiteral("MainStatusPanel"));
    MainStatusPanel->setFrameShape(QFrame::StyledPanel);
    // Fills the whole bar: the bar's own layout would keep a strip above the panel and cut
    // the glyphs of a Chinese line.
    MainStatusPanel->setGeometry(MainStatusBar->rect());

    BBS_Link_Label = new ClickLabel(QStringLiteral("访问信息交流论坛"), Bottom_Right_Panel);
    BBS_Link_Label->setObjectName(QStringLiteral("BBS_Link_Label"));
    BBS_Link_Label->setProperty("skinRole", QStringLiteral("link"));
    BBS_Link_Label->setGeometry(29, 1, 108, 17);
    connect(BBS_Link_Label, &ClickLabel::clicked, this, [this] { BBS_Link_LabelClick(); });

    CopyRight_Label = new ClickLabel(QStringLiteral("版权申明"), Bottom_Right_Panel);
    CopyRight_Label->setObjectName(QStringLiteral("CopyRight_Label"));
    CopyRight_Label->setProperty("skinRole", QStringLiteral("copyright"));
    CopyRight_Label->setGeometry(144, 1, 60, 17);
    connect(CopyRight_Label, &ClickLabel::clicked, this, [this] { CopyRight_LabelClick(); });
}

QString TMainForm::statusText() const
{
    return MainStatusPanel->text();
}

QMenu* TMainForm::resultMenu() const
{
    return m_resultMenu.data();
}

bool TMainForm::powerSearchRunning() const
{
    return std::any_of(m_runs.begin(), m_runs.end(),
                       [](const auto& run) { return !run->stopped() && !run->ended(); });
}

QStringList TMainForm::keywordHistory() const
{
    return m_history->keywords();
}

void TMainForm::setStatusText(const QString& value)
{
    MainStatusPanel->setText(value);
}

void TMainForm::showMessage(const QString& message)
{
    platform::SkinMessage::ShowMessage(this, message);
}

template <typename Action> void TMainForm::guarded(Action&& action)
{
    try {
        action();
    } catch (const std::exception& error) {
        showMessage(QString::fromUtf8(error.what()));
    }
}

// ---- Search dispatch -------------------------------------------------------------

void TMainForm::Search_ButtonClick()
{
    Dispatch();
}

void TMainForm::Search_EditKeyPress()
{
    Dispatch(); // Enter only; other keys reach the box unchanged and start nothing
}

void TMainForm::Dispatch()
{
    switch (MainRadioGroup->ItemIndex()) {
    case 0:
        StartNormalSearch();
        break;
    case 1:
        StartPowerSearch();
        break;
    default:
        break;
    }
}

void TMainForm::SetSearchButtonsEnabled(bool Enabled)
{
    Search_Button->setEnabled(Enabled);
    Lucky_Button->setEnabled(Enabled);
}

bool TMainForm::KeywordsEntered()
{
    if (!Search_Edit->text().isEmpty()) {
        return true;
    }
    showMessage(text(kEnterKeywords));
    Search_Edit->setFocus();
    return false;
}

void TMainForm::StartNormalSearch()
{
    if (!KeywordsEntered()) {
        return;
    }
    SetSearchButtonsEnabled(false);
    ClearData();
    QString keyWords = Search_Edit->text();
    keyWords.remove(QLatin1Char(' '));
    TSearchThread::Create(keyWords, handle());
    rememberKeywords(); // after the start: the request does not wait for the disk
}

void TMainForm::Lucky_ButtonClick()
{
    if (MainRadioGroup->ItemIndex() == 1) {
        showMessage(text(kNoLuckInPowerMode));
        Search_Edit->setFocus();
        return;
    }
    setStatusText(text(kLuckSearching));
    SetSearchButtonsEnabled(false);
    ClearData();
    TSearchThread::Create(QString(), handle());
}

void TMainForm::StartPowerSearch()
{
    if (!KeywordsEntered()) {
        return;
    }
    showMessage(text(kPowerSearchNotice));
    SetSearchButtonsEnabled(false);
    ClearData();
    setStatusText(text(kSearching));
    Main_ScrollBox->hide();

    pruneRuns();
    auto run = std::make_unique<PowerSearchRun>(
        [this](platform::WParam w, platform::LParam l) { UMThreadOver(w, l); },
        [this](platform::WParam w, platform::LParam l) { PageProgress(w, l); });
    auto worker = std::make_unique<TZYHExtractPageThread>();
    worker->setKeyWords(zorvane::protocol::toAnsi(Trim(Search_Edit->text())));
    worker->setMainHandle(run->handle());
    worker->setStopRequest(run->stopRequest());
    m_runs.push_back(std::move(run));
    platform::Thread::start(std::move(worker));
    rememberKeywords();
}

void TMainForm::PageProgress(platform::WParam page, platform::LParam pages)
{
    setStatusText(text(kPageProgress).arg(page).arg(pages));
}

void TMainForm::StopPowerSearch()
{
    if (!powerSearchRunning()) {
        return;
    }
    for (const auto& run : m_runs) {
        run->stop();
    }
    pruneRuns();
    // What was found so far, as at the end of a search.
    Main_ScrollBox->show();
    setStatusText(text(kStopped));
    SetSearchButtonsEnabled(true);
}

void TMainForm::pruneRuns()
{
    std::erase_if(m_runs, [](const std::unique_ptr<PowerSearchRun>& run) {
        return (run->stopped() || run->ended()) && !run->busy();
    });
}

void TMainForm::rememberKeywords()
{
    if (!m_history->add(Search_Edit->text())) {
        WriteLog(QStringLiteral("E1"),
                 zorvane::protocol::toAnsi(QStringLiteral("keyword history not saved: ") +
                                  KeywordHistory::defaultPath()));
    }
    // The drop-down offers it from now on.
    m_historyModel->setStringList(m_history->keywords());
}

// ---- Extras ------------------------------------------------------------------------

void TMainForm::Search_LabelClick()
{
    // The updater gets our path as one argument, so blanks in it do no harm. A missing
    // tool fails quietly.
    const QString tool = platform::programFolder() + QLatin1Char('/') + QLatin1String(kUpdaterName);
    QProcess::startDetached(tool, {platform::programPath(), QLatin1String(kUpdaterVersion)});
}

void TMainForm::BBS_Link_LabelClick()
{
    QDesktopServices::openUrl(QUrl(QString::fromUtf8(ServiceRoot()) + QLatin1Char('/')));
}

void TMainForm::CopyRight_LabelClick()
{
    showMessage(text(kCopyright));
}

// ---- Mouse wheel -------------------------------------------------------------------

void TMainForm::DoMouseWheel(int WheelDelta)
{
    Main_ScrollBar->setValue(Main_ScrollBar->value() - WheelDelta); // clamped to its range
}

void TMainForm::wheelEvent(QWheelEvent* event)
{
    DoMouseWheel(event->angleDelta().y());
    event->accept();
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel && watched == Main_ScrollBox->viewport()) {
        DoMouseWheel(static_cast<QWheelEvent*>(event)->angleDelta().y());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Result list -------------------------------------------------------------------

void TMainForm::ReceiveMessage(platform::WParam, platform::LParam lParam)
{
    std::unique_ptr<TResult> result = platform::adoptRecord<TResult>(lParam);
    setStatusText(text(kSearchDone));
    guarded([&] { FillData(result ? result->JsonString : QString()); });
    result.reset();
    SetSearchButtonsEnabled(true);
}

void TMainForm::FillData(const QString& AText)
{
    const std::optional<std::vector<TServiceItem>> reply = ParseServiceReply(AText);
    if (!reply) {
        showMessage(text(kNoResult));
        setStatusText(text(kNoResult));
        return;
    }
    Main_ScrollBox->hide(); // no layout work until every panel is there
    if (reply->empty()) {
        showMessage(text(kNoResult));
        setStatusText(text(kNoResult));
        return;
    }
    // Each new panel goes on top, so building from the end leaves element 1 at the top.
    for (int i = static_cast<int>(reply->size()) - 1; i >= 1; --i) {
        const TServiceItem& item = reply->at(static_cast<std::size_t>(i));
        addResultPanel(i,
                       TResultPanelData{ResultKind::Service, item.Name, item.Ed2k,
                                        FormatFileSize(item.Size), QString()},
                       FileSizeBytes(item.Size));
    }
    Main_ScrollBox->show();
    setStatusText(QString());
}

void TMainForm::addResultPanel(int n, const TResultPanelData& data, std::optional<qint64> bytes)
{
    showEntry(m_results.addOnTop(n, data, bytes));
}

void TMainForm::showEntry(const ResultEntry& entry)
{
    const int n = entry.Number;
    TResultPanelData data = entry.Data;
    data.Taken = isTaken(data.Address);
    const TResultPanelControls controls =
        BuildResultPanel(m_listContent->pageForNewPanel(), n, data);
    controls.Panel->setProperty("resultId", entry.Id);
    ItemList.push_back(controls.Panel);
    m_listContent->putOnTop(controls.Panel);
    if (entry.Fetching && controls.GetAddressButton) {
        controls.CopyButton->setEnabled(false);
        controls.ThunderButton->setEnabled(false);
        controls.GetAddressButton->setEnabled(false);
        controls.GetAddressButton->setText(text(kFetchingCaption));
    }

    QObject* edit = controls.AddressEdit;
    QObject* copy = controls.CopyButton;
    QObject* thunder = controls.ThunderButton;
    connect(controls.CopyButton, &QPushButton::clicked, this,
            [this, copy] { ItemCopyButtonClick(copy); });
    if (data.Kind == ResultKind::Service) {
        connect(controls.AddressEdit, &ItemAddressEdit::clicked, this,
                [this, edit] { ItemED2KShowEditClick(edit); });
        connect(controls.ThunderButton, &QPushButton::clicked, this,
                [this, thunder] { ItemThunderButtonClick(thunder); });
    } else {
        QObject* getAddress = controls.GetAddressButton;
        connect(controls.ThunderButton, &QPushButton::clicked, this,
                [this, thunder] { PowerItemThunderButtonClick(thunder); });
        connect(controls.GetAddressButton, &QPushButton::clicked, this,
                [this, getAddress] { ItemGetAddressButtonClick(getAddress); });
    }
}

void TMainForm::ClearData()
{
    Main_ScrollBox->hide();
    for (QFrame* panel : ItemList) {
        delete panel; // with every control inside
    }
    ItemList.clear();
    m_results.clear();
    m_listContent->clearPages();
    m_waitingBoxes.clear(); // their boxes are gone; late answers find nothing
    m_nextPowerItem = 0;
    Main_ScrollBox->show();
}

void TMainForm::rebuildList()
{
    const bool shown = !Main_ScrollBox->isHidden();
    Main_ScrollBox->hide(); // no layout work until every panel is there
    for (QFrame* panel : ItemList) {
        delete panel;
    }
    ItemList.clear();
    m_listContent->clearPages();
    // Each new panel goes on top: build from the bottom up.
    const auto& entries = m_results.entries();
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        showEntry(*entry);
    }
    Main_ScrollBox->setVisible(shown);
}

QFrame* TMainForm::panelOf(int id) const
{
    const auto found = std::find_if(ItemList.begin(), ItemList.end(), [id](const QFrame* panel) {
        return panel->property("resultId").toInt() == id;
    });
    return found == ItemList.end() ? nullptr : *found;
}

void TMainForm::UMThreadOver(platform::WParam wParam, platform::LParam lParam)
{
    switch (wParam) {
    case 1:
        Main_ScrollBox->show();
        setStatusText(QString());
        SetSearchButtonsEnabled(true);
        break;
    case 3:
    case 4:
        showMessage(text(kNoResult));
        setStatusText(text(kNoResult));
        SetSearchButtonsEnabled(true);
        break;
    case 5: {
        const std::unique_ptr<TThreadMessageData> data =
            platform::adoptRecord<TThreadMessageData>(lParam);
        if (!data || !data->ResultObject) {
            break;
        }
        // The object stays in SearchObjList; only the record is ours.
        const TSearchObj& found = *data->ResultObject;
        addResultPanel(m_nextPowerItem++,
                       TResultPanelData{ResultKind::Powerful, found.Caption, QString(),
                                        found.Size.mid(zorvane::protocol::kSizeLabelLength),
                                        found.SearchUrl},
                       SizeTextBytes(found.Size));
        break;
    }
    default: // 2: the count notice needs nothing
        break;
    }
}

// ---- Item actions ------------------------------------------------------------------

QString TMainForm::panelAddress(const QObject& Sender, const char* senderStem)
{
    const int n = ItemNumber(Sender, QLatin1String(senderStem));
    return ItemSibling<platform::SkinEdit>(Sender, QLatin1String(ItemStem::AddressEdit), n).text();
}

void TMainForm::ItemCopyButtonClick(QObject* Sender)
{
    guarded([&] {
        const QString address = panelAddress(*Sender, ItemStem::CopyButton);
        QGuiApplication::clipboard()->setText(address, QClipboard::Clipboard);
        markTaken({address});
        showMessage(text(kCopied));
    });
}

void TMainForm::handToThunder(const QString& address)
{
    // One agent per click, released on every way out.
    const std::unique_ptr<platform::AutomationObject> agent = platform::CreateThunderAgent();
    addTask(*agent, address);
    agent->Invoke(QStringLiteral("CommitTasks"), {});
}

void TMainForm::ItemThunderButtonClick(QObject* Sender)
{
    guarded([&] {
        const QString address = panelAddress(*Sender, ItemStem::ThunderButton);
        handToThunder(address);
        markTaken({address});
    });
}

void TMainForm::PowerItemThunderButtonClick(QObject* Sender)
{
    guarded([&] {
        const QString address = panelAddress(*Sender, ItemStem::ThunderButton);
        if (address.isEmpty()) {
            showMessage(text(kFetchAddressFirst));
            return;
        }
        handToThunder(address);
        markTaken({address});
    });
}

void TMainForm::ItemED2KShowEditClick(QObject* Sender)
{
    if (auto* edit = qobject_cast<QLineEdit*>(Sender)) {
        edit->selectAll();
    }
}

void TMainForm::ItemGetAddressButtonClick(QObject* Sender)
{
    guarded([&] {
        auto* button = qobject_cast<QPushButton*>(Sender);
        const int n = ItemNumber(*Sender, QLatin1String(ItemStem::GetAddressButton));
        auto& edit = ItemSibling<ItemAddressEdit>(*Sender, QLatin1String(ItemStem::AddressEdit), n);
        auto& copy = ItemSibling<QPushButton>(*Sender, QLatin1String(ItemStem::CopyButton), n);
        auto& thunder =
            ItemSibling<QPushButton>(*Sender, QLatin1String(ItemStem::ThunderButton), n);

        copy.setEnabled(false);
        thunder.setEnabled(false);
        button->setEnabled(false);
        button->setText(text(kFetchingCaption));

        const int id = button->parentWidget()->property("resultId").toInt();
        if (ResultEntry* entry = m_results.find(id)) {
            entry->Fetching = true;
        }
        auto request = std::make_shared<TSearchObj>();
        request->DeatilsControlName = edit.objectName();
        request->Handle = edit.handle();
        m_waitingBoxes[request->Handle] = id;

        auto worker = std::make_unique<TZYHSearchDetailThread>();
        worker->setFromType(TZYHSearchDetailThread::kFromSingleResult);
        worker->setSearchObject(request);
        worker->setSearchUrl(zorvane::protocol::toAnsi(button->property("Hint").toString()));
        worker->setKeyWords(QString());
        worker->setReferer(QString());
        worker->setMainHandle(handle());
        platform::Thread::start(std::move(worker));
    });
}

void TMainForm::UMGetSingleDetail(platform::WParam, platform::LParam lParam)
{
    // The record and its object are freed however this ends.
    const std::unique_ptr<TThreadMessageData> data =
        platform::adoptRecord<TThreadMessageData>(lParam);
    if (!data || !data->ResultObject) {
        return;
    }
    const TSearchObjPtr found = data->ResultObject;
    const auto waiting = m_waitingBoxes.find(found->Handle);
    if (waiting == m_waitingBoxes.end()) {
        return; // the list was cleared meanwhile: its box is gone
    }
    const int id = waiting->second;
    m_waitingBoxes.erase(waiting);
    ResultEntry* entry = m_results.find(id);
    if (!entry) {
        return; // merged away meanwhile
    }
    entry->Data.Address = found->eMuleAddr;
    entry->Fetching = false;

    const QByteArray outcome = data->ResultData.toUpper();
    if (outcome == "E" || outcome == "L") {
        setStatusText(text(kFetchFailed));
    }
    QFrame* panel = panelOf(id);
    if (!panel) {
        return;
    }
    guarded([&] {
        const int n = entry->Number;
        auto* edit = panel->findChild<ItemAddressEdit*>(
            QLatin1String(ItemStem::AddressEdit) + QString::number(n), Qt::FindDirectChildrenOnly);
        if (!edit) {
            throw ItemLookupError("address box missing");
        }
        edit->setText(found->eMuleAddr);
        edit->setCursorPosition(0);
        ItemSibling<QPushButton>(*edit, QLatin1String(ItemStem::CopyButton), n).setEnabled(true);
        ItemSibling<QPushButton>(*edit, QLatin1String(ItemStem::ThunderButton), n).setEnabled(true);
        auto& getAddress =
            ItemSibling<QPushButton>(*edit, QLatin1String(ItemStem::GetAddressButton), n);
        getAddress.setEnabled(true);
        getAddress.setText(text(kGetAddressCaption));
        SetResultPanelTaken(*panel, n, isTaken(found->eMuleAddr));
    });
}

// ---- Taken files -------------------------------------------------------------------

bool TMainForm::isTaken(const QString& address) const
{
    const std::optional<Ed2kFileId> file = ParseEd2kFileId(address);
    return file && m_marks->contains(*file);
}

void TMainForm::markTaken(const QStringList& addresses)
{
    std::vector<Ed2kFileId> files;
    QSet<QString> keys;
    for (const QString& address : addresses) {
        if (const std::optional<Ed2kFileId> file = ParseEd2kFileId(address)) {
            files.push_back(*file);
            keys.insert(file->Key());
        }
    }
    if (files.empty()) {
        return;
    }
    if (!m_marks->mark(files)) {
        WriteLog(QStringLiteral("E1"),
                 zorvane::protocol::toAnsi(QStringLiteral("taken marks not saved: ") + m_marks->error()));
    }
    for (const ResultEntry& entry : m_results.entries()) {
        const std::optional<Ed2kFileId> file = ParseEd2kFileId(entry.Data.Address);
        if (file && keys.contains(file->Key())) {
            if (QFrame* panel = panelOf(entry.Id)) {
                SetResultPanelTaken(*panel, entry.Number, true);
            }
        }
    }
}

// ---- Result tools --------------------------------------------------------------------

bool TMainForm::listToolsAvailable() const
{
    return !m_results.empty() && !Main_ScrollBox->isHidden();
}

void TMainForm::ContentPanelContextMenu(const QPoint& globalPos)
{
    if (m_resultMenu) {
        m_resultMenu->close();
    }
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("ResultMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const bool available = listToolsAvailable();
    const auto add = [&](const char* name, const char* caption, void (TMainForm::*action)()) {
        QAction* item = menu->addAction(text(caption), this, [this, action] { (this->*action)(); });
        item->setObjectName(QLatin1String(name));
        item->setEnabled(available);
        return item;
    };
    add("CopyAllAction", kMenuCopyAll, &TMainForm::CopyAllAddresses);
    add("SendAllAction", kMenuSendAll, &TMainForm::SendAllToDownloader);
    menu->addSeparator();
    add("SortBySizeAction", kMenuSortBySize, &TMainForm::SortBySize);
    add("SortByNameAction", kMenuSortByName, &TMainForm::SortByName);
    add("MergeAction", kMenuMerge, &TMainForm::MergeDuplicates);
    if (powerSearchRunning()) {
        menu->addSeparator();
        add("StopAction", kMenuStop, &TMainForm::StopPowerSearch)->setEnabled(true);
    }
    m_resultMenu = menu;
    menu->popup(globalPos); // no loop of its own: the chosen action runs from the main loop
}

void TMainForm::CopyAllAddresses()
{
    guarded([&] {
        const QStringList addresses = m_results.knownAddresses();
        if (addresses.isEmpty()) {
            showMessage(text(kNothingToCopy));
            return;
        }
        QGuiApplication::clipboard()->setText(addresses.join(QLatin1Char('\n')),
                                              QClipboard::Clipboard);
        markTaken(addresses);
        showMessage(text(kCopiedAll).arg(addresses.size()));
    });
}

void TMainForm::SendAllToDownloader()
{
    guarded([&] {
        const QStringList addresses = m_results.knownAddresses();
        if (addresses.isEmpty()) {
            showMessage(text(kNothingToSend));
            return;
        }
        // One agent, one task each, one commit.
        const std::unique_ptr<platform::AutomationObject> agent = platform::CreateThunderAgent();
        for (const QString& address : addresses) {
            addTask(*agent, address);
        }
        agent->Invoke(QStringLiteral("CommitTasks"), {});
        markTaken(addresses);
        showMessage(text(kSentAll).arg(addresses.size()));
    });
}

void TMainForm::SortBySize()
{
    m_results.sortBySize();
    rebuildList();
}

void TMainForm::SortByName()
{
    m_results.sortByName();
    rebuildList();
}

void TMainForm::MergeDuplicates()
{
    const int merged = m_results.mergeDuplicates();
    if (merged > 0) {
        rebuildList();
        showMessage(text(kMerged).arg(merged));
    } else {
        showMessage(text(kNoDuplicates));
    }
}
