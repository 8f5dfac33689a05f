// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/app/MainForm.h"

#include <algorithm>
#include <exception>
#include <utility>

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCompleter>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QResizeEvent>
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

#include "core/common/ClientSettings.h"
#include "core/common/LogFile.h"
#include "core/common/Settings.h"
#include "core/platform/ProgramFolder.h"
#include "core/platform/ThunderAgent.h"
#include "core/session/AddressFetchQueue.h"
#include "core/session/KeywordHistory.h"
#include "core/session/MergeKey.h"
#include "core/session/TakenMarks.h"
#include "gui/app/ClickLabel.h"
#include "gui/app/DownloadToolDialog.h"
#include "gui/app/ElidedLabel.h"
#include "gui/app/ItemAddressEdit.h"
#include "gui/app/MainFormTexts.h"
#include "gui/app/RadioGroup.h"
#include "gui/app/ResultStack.h"
#include "gui/login/LoginForm.h"
#include "gui/platform/Browser.h"
#include "gui/platform/Skin.h"
#include "gui/platform/SkinEdit.h"
#include "gui/platform/SkinMessage.h"
#include "protocol/CodePage.h"

namespace platform = zorvane::platform;
using namespace mainform;

namespace {

/// The window's designed client size, and the heights of its top and bottom bars.
constexpr int kDesignedWidth = 494;
constexpr int kDesignedHeight = 371;
constexpr int kTopBarHeight = 49;
constexpr int kBottomBarHeight = 19;
constexpr int kBottomRightWidth = 214;

/// More addresses than this go to the download tool only after the user agreed.
constexpr int kSentWithoutAsking = 10;

/// Entries shown in the keyword box's drop-down at once.
constexpr int kHistoryRowsShown = 10;

inline QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

/// What the user is told of a failure of the search service (`service`) or of the
/// resource site.
QString failureText(bool service, FailureKind kind)
{
    switch (kind) {
    case FailureKind::Malformed:
        return text(service ? kServiceReplyUnreadable : kSitePagesUnreadable);
    case FailureKind::Refused:
        return text(service ? kServiceRefused : kSiteRefused);
    case FailureKind::CannotConnect:
    case FailureKind::TimedOut:
    case FailureKind::HttpStatus:
        break;
    }
    return text(service ? kServiceUnreachable : kSiteUnreachable);
}

/// Screen readers meet the main window as a window (a frame), not as a plain part of one.
QAccessibleInterface* mainWindowAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("TMainForm") && object != nullptr && object->isWidgetType()) {
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    }
    return nullptr;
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

TMainForm::TMainForm(StartMode mode) : QWidget(nullptr, Qt::Window)
{
    setObjectName(QStringLiteral("MainForm"));
    // Once per program; Qt owns what the factory makes.
    static const bool accessibleAsWindow =
        (QAccessible::installFactory(&mainWindowAccessible), true);
    Q_UNUSED(accessibleAsWindow);
    setWindowTitle(text(kCaption));
    // The designed size is the default and the least; the result list takes the rest.
    setMinimumSize(kDesignedWidth, kDesignedHeight);
    resize(kDesignedWidth, kDesignedHeight);
    buildTopPanel();
    buildContentPanel();
    buildBottomPanel();
    layOutBars();
    // The result list holds thousands of widgets: it is drawn by the skin's style alone,
    // which costs a fraction of the style sheet's price per widget; the bars keep the sheet.
    platform::skinByParts(*this, {TopPanel, FilterPanel, BottomPanel, Main_ScrollBar});

    using zorvane::session::SearchSession;
    m_session = new SearchSession(this);
    connect(m_session, &SearchSession::results, this, &TMainForm::onResults);
    connect(m_session, &SearchSession::progress, this, &TMainForm::PageProgress);
    connect(m_session, &SearchSession::finished, this, &TMainForm::onFinished);
    connect(m_session, &SearchSession::failed, this, &TMainForm::onFailed);
    connect(m_session, &SearchSession::stopped, this, &TMainForm::onStopped);
    connect(m_session, &SearchSession::addressFetched, this, &TMainForm::onAddressFetched);
    connect(m_session, &SearchSession::addressMissing, this, &TMainForm::onAddressMissing);
    connect(m_session, &SearchSession::addressFailed, this, &TMainForm::onAddressFailed);
    using zorvane::session::AddressFetchQueue;
    m_fetchQueue = new AddressFetchQueue(*m_session, this);
    m_handOff = new zorvane::handoff::DownloadHandOff(this);
    connect(m_handOff, &zorvane::handoff::DownloadHandOff::finished, this,
            &TMainForm::onHandedOver);
    connect(m_fetchQueue, &AddressFetchQueue::fetchStarted, this, [this](int id) {
        if (ResultEntry* entry = m_results.find(id)) {
            entry->Fetching = true;
            showFetching(id, true);
        }
    });
    connect(m_fetchQueue, &AddressFetchQueue::progress, this, &TMainForm::onFetchAllProgress);
    connect(m_fetchQueue, &AddressFetchQueue::ended, this, &TMainForm::onFetchAllEnded);

    m_marks = std::make_unique<TakenMarks>(TakenMarks::defaultPath());
    if (!m_marks->persistent()) {
        WriteLog(QStringLiteral("E1"),
                 zorvane::protocol::toAnsi(QStringLiteral("taken marks kept for this "
                                                          "run only: ") +
                                           m_marks->error()));
        setStatusText(text(kMarksNotKept)); // said once, where the user looks
        m_marksFailureTold = true;
    }
    m_history = std::make_unique<KeywordHistory>(KeywordHistory::defaultPath());
    m_historyModel->setStringList(m_history->keywords());

    auto* find = new QShortcut(QKeySequence::Find, this);
    find->setObjectName(QStringLiteral("FilterShortcut"));
    connect(find, &QShortcut::activated, this, [this] {
        Filter_Edit->setFocus(Qt::ShortcutFocusReason);
        Filter_Edit->selectAll();
    });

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

    restoreState();
    FormCreate(mode);
}

TMainForm::~TMainForm()
{
    // Every running search asked to stop, its later messages refused, before the list goes.
    delete m_session;
    // Closing takes the keyboard out of a filter box, which would apply a filter still
    // waiting for a pause in typing to a window that is half gone.
    for (QLineEdit* box : {Filter_Edit, FilterMinSize_Edit, FilterMaxSize_Edit}) {
        disconnect(box, nullptr, this, nullptr);
    }
}

platform::WindowHandle TMainForm::handle() const
{
    return m_session->handle();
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
    Search_Edit->setAccessibleName(QStringLiteral("关键词"));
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
    MainRadioGroup->setAccessibleName(QStringLiteral("搜索方式"));
}

void TMainForm::buildContentPanel()
{
    ContentPanel = frame("ContentPanel", this, QRect(0, 49, 494, 371 - 49 - 19), false);
    auto* layout = new QVBoxLayout(ContentPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildFilterBar();
    layout->addWidget(FilterPanel);

    Main_ScrollBox = new QScrollArea(ContentPanel);
    Main_ScrollBox->setAccessibleName(QStringLiteral("搜索结果"));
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

    // The list takes the keyboard on a click or by Tab: its keys move and select results.
    // Clicks, keys and context-menu events of every panel part the part does not use
    // itself come up to the list, where the window reads them.
    m_listContent->setFocusPolicy(Qt::StrongFocus);
    m_listContent->installEventFilter(this);
    ContentPanel->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { onFocusChanged(now); });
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
    MainStatusPanel = new ElidedLabel(MainStatusBar);
    // A screen reader reads the status as it changes (a label's name is its text).
    MainStatusPanel->setAccessibleDescription(QStringLiteral("状态"));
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
    return MainStatusPanel->fullText();
}

QMenu* TMainForm::resultMenu() const
{
    return m_resultMenu.data();
}

bool TMainForm::powerSearchRunning() const
{
    return m_session->powerSearchRunning();
}

QStringList TMainForm::keywordHistory() const
{
    return m_history->keywords();
}

void TMainForm::setStatusText(const QString& value)
{
    MainStatusPanel->setFullText(value);
}

void TMainForm::showMessage(const QString& message)
{
    platform::SkinMessage::ShowMessage(this, message);
}

// ---- Search dispatch -------------------------------------------------------------

void TMainForm::Search_ButtonClick()
{
    // While a powerful search or a fetch of all addresses runs the button reads 停止 and
    // stops it, as Esc does.
    if (m_session->powerSearchRunning() || m_fetchQueue->running()) {
        StopPowerSearch();
        return;
    }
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
    // The results on screen stay until the reply is there: a failed request keeps them.
    m_replaceListOnReply = true;
    m_session->startNormal(Search_Edit->text());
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
    m_replaceListOnReply = true; // the results on screen stay until the reply is there
    m_session->startLucky();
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
    // Results show as they arrive; the search button stops the search.
    Search_Button->setText(text(kStopCaption));
    Search_Button->setEnabled(true);
    m_pagesRead = 0;
    m_sitePages = 0;

    m_replaceListOnReply = false; // cleared already: a service reply now joins the list
    m_session->startPowerful(Search_Edit->text());
    rememberKeywords();
}

void TMainForm::PageProgress(int page, int pages, int sitePages)
{
    m_pagesRead = page;
    m_sitePages = sitePages;
    setStatusText(text(kPageProgress).arg(page).arg(pages));
}

void TMainForm::StopPowerSearch()
{
    m_fetchQueue->stop(); // onFetchAllEnded() shows it, when a fetch of all was running
    m_session->stop();    // onStopped() shows it, when a search was running
}

void TMainForm::onStopped()
{
    // What was found so far, as at the end of a search.
    endSearch();
    if (applyChosenOrder()) {
        showTop();
    }
    setStatusText(text(kStopped));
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
    platform::openInBrowser(this, QUrl(QString::fromUtf8(ServiceRoot()) + QLatin1Char('/')),
                            "the forum", text(kCannotOpenForum));
}

void TMainForm::CopyRight_LabelClick()
{
    showMessage(text(kCopyright));
}

// ---- Size -------------------------------------------------------------------------

void TMainForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOutBars();
}

void TMainForm::layOutBars()
{
    // The top and bottom bars keep their heights and the controls their designed places
    // from the left (the bottom bar's links from the right); the list takes the rest.
    if (TopPanel == nullptr || BottomPanel == nullptr) {
        return; // still being built
    }
    const int w = width();
    const int h = height();
    TopPanel->setGeometry(0, 0, w, kTopBarHeight);
    ContentPanel->setGeometry(0, kTopBarHeight, w, h - kTopBarHeight - kBottomBarHeight);
    BottomPanel->setGeometry(0, h - kBottomBarHeight, w, kBottomBarHeight);
    Bottom_Left_Panel->setGeometry(0, 0, w - kBottomRightWidth, kBottomBarHeight);
    Bottom_Right_Panel->setGeometry(w - kBottomRightWidth, 0, kBottomRightWidth, kBottomBarHeight);
    MainStatusBar->setGeometry(0, 0, w - kBottomRightWidth, kBottomBarHeight);
    MainStatusPanel->setGeometry(MainStatusBar->rect());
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
    if (watched == m_listContent) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            return listMousePress(*static_cast<QMouseEvent*>(event));
        case QEvent::MouseButtonDblClick:
            return listDoubleClick(*static_cast<QMouseEvent*>(event));
        case QEvent::KeyPress:
            return listKeyPress(*static_cast<QKeyEvent*>(event));
        default:
            break;
        }
    }
    if (watched == ContentPanel && event->type() == QEvent::ContextMenu) {
        return listContextMenu(*static_cast<QContextMenuEvent*>(event));
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Result list -------------------------------------------------------------------

void TMainForm::onResults(zorvane::session::SearchKind kind,
                          const std::vector<zorvane::session::FoundResult>& found)
{
    if (kind == zorvane::session::SearchKind::Service) {
        replaceListOnReply();
        FillData(found);
        applyChosenOrder(); // in the order the user chose last, if any
        return;
    }
    // Powerful results show as they arrive, in the site's order: page 1's best first.
    for (const zorvane::session::FoundResult& result : found) {
        showEntry(m_results.addAtBottom(m_nextPowerItem++, result.Data, result.Bytes), true);
    }
}

void TMainForm::onFinished(zorvane::session::SearchKind kind, int count)
{
    if (count == 0) {
        if (kind == zorvane::session::SearchKind::Service) {
            replaceListOnReply(); // the service answered: nothing
        }
        endSearch();
        showMessage(text(kNoResult));
        setStatusText(text(kNoResult));
        return;
    }
    endSearch();
    if (kind == zorvane::session::SearchKind::Powerful && applyChosenOrder()) {
        showTop(); // shown live in the site's order; now in the order the user chose
    }
    m_countPages = kind == zorvane::session::SearchKind::Powerful && m_sitePages > 0;
    showCount();
}

void TMainForm::onFailed(zorvane::session::SearchKind kind, const TFailure& failure)
{
    // Nothing on screen goes: a service search kept the list it found, a powerful search
    // shows what it found before the failure.
    const QString message =
        failureText(kind == zorvane::session::SearchKind::Service, failure.Kind);
    endSearch();
    setStatusText(message);
    showMessage(message);
}

void TMainForm::replaceListOnReply()
{
    // The first reply after a start replaces the list; a second search started while
    // the first ran adds its results to the same list.
    if (std::exchange(m_replaceListOnReply, false)) {
        ClearData();
    }
}

void TMainForm::endSearch()
{
    Main_ScrollBox->show();
    SetSearchButtonsEnabled(true);
    updateSearchButton();
}

void TMainForm::updateSearchButton()
{
    const bool stops = m_session->powerSearchRunning() || m_fetchQueue->running();
    Search_Button->setText(text(stops ? kStopCaption : kSearchCaption));
}

void TMainForm::FillData(const std::vector<zorvane::session::FoundResult>& found)
{
    Main_ScrollBox->hide(); // no layout work until every panel is there
    // Each new panel goes on top, so building from the end leaves the first at the top;
    // a panel's number is the result's element index in the reply (from 1).
    for (auto i = static_cast<int>(found.size()); i >= 1; --i) {
        const zorvane::session::FoundResult& result = found[static_cast<std::size_t>(i - 1)];
        addResultPanel(i, result.Data, result.Bytes);
    }
    orderTabChain();
    Main_ScrollBox->show();
    setStatusText(QString());
}

void TMainForm::addResultPanel(int n, const TResultPanelData& data, std::optional<qint64> bytes)
{
    showEntry(m_results.addOnTop(n, data, bytes));
}

void TMainForm::showEntry(const ResultEntry& entry, bool atBottom)
{
    const int n = entry.Number;
    const int id = entry.Id;
    TResultPanelData data = entry.Data;
    data.Taken = isTaken(data.Address);
    const TResultPanelControls controls = BuildResultPanel(
        atBottom ? m_listContent->pageForPanelAtBottom() : m_listContent->pageForNewPanel(), n,
        data);
    controls.Panel->setProperty("resultId", id);
    ItemList.push_back(controls.Panel);
    m_panels[id] = controls;
    if (atBottom) {
        m_listContent->putAtBottom(controls.Panel);
        // Made below every other panel: its controls come last in the Tab order.
        m_lastTabStop = ChainResultPanelTabOrder(
            m_lastTabStop ? m_lastTabStop.data() : m_listContent, controls);
    } else {
        m_listContent->putOnTop(controls.Panel);
    }
    if (entry.Fetching) {
        showFetching(id, true);
    }
    if (!entry.FetchFailure.isEmpty()) {
        SetResultPanelFailure(controls, entry.FetchFailure);
    }
    filterPanel(entry);

    ItemAddressEdit* edit = controls.AddressEdit;
    connect(controls.CopyButton, &QPushButton::clicked, this,
            [this, id] { ItemCopyButtonClick(id); });
    if (data.Kind == ResultKind::Service) {
        connect(controls.AddressEdit, &ItemAddressEdit::clicked, this,
                [this, edit] { ItemED2KShowEditClick(edit); });
        connect(controls.ThunderButton, &QPushButton::clicked, this,
                [this, id] { ItemThunderButtonClick(id); });
    } else {
        connect(controls.ThunderButton, &QPushButton::clicked, this,
                [this, id] { PowerItemThunderButtonClick(id); });
        connect(controls.GetAddressButton, &QPushButton::clicked, this,
                [this, id] { ItemGetAddressButtonClick(id); });
    }
}

void TMainForm::destroyPanels()
{
    for (QFrame* panel : ItemList) {
        delete panel; // with every control inside
    }
    ItemList.clear();
    m_panels.clear();
    m_listContent->clearPages();
}

void TMainForm::ClearData()
{
    Main_ScrollBox->hide();
    destroyPanels();
    m_results.clear();
    m_selection.clear();
    m_session->forgetFetches(); // their panels are gone; late answers find nothing
    m_nextPowerItem = 0;
    Main_ScrollBox->show();
}

void TMainForm::rebuildList()
{
    const bool shown = !Main_ScrollBox->isHidden();
    Main_ScrollBox->hide(); // no layout work until every panel is there
    destroyPanels();
    // Each new panel goes on top: build from the bottom up.
    const auto& entries = m_results.entries();
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        showEntry(*entry);
    }
    orderTabChain();
    m_selection.retain(shownIds());
    refreshSelectionLook();
    Main_ScrollBox->setVisible(shown);
}

QFrame* TMainForm::panelOf(int id) const
{
    const auto found = m_panels.find(id);
    return found == m_panels.end() ? nullptr : found->second.Panel;
}

// ---- Item actions ------------------------------------------------------------------

QString TMainForm::addressOf(int id) const
{
    const ResultEntry* entry = m_results.find(id);
    return entry ? entry->Data.Address : QString();
}

void TMainForm::ItemCopyButtonClick(int id)
{
    guarded([&] {
        const QString address = addressOf(id);
        if (address.isEmpty()) {
            // Nothing to copy: the clipboard keeps what it holds.
            showMessage(text(kFetchAddressFirst));
            return;
        }
        QGuiApplication::clipboard()->setText(address, QClipboard::Clipboard);
        markTaken({address});
        showMessage(text(kCopied));
    });
}

void TMainForm::handToThunder(const QString& address)
{
    // Answered by onHandedOver; nothing is shown when the tool took the address.
    m_handOffCounted[m_handOff->start({address})] = false;
}

void TMainForm::onHandedOver(int request, const zorvane::handoff::HandOffOutcome& outcome)
{
    const auto found = m_handOffCounted.find(request);
    const bool counted = found != m_handOffCounted.end() && found->second;
    if (found != m_handOffCounted.end()) {
        m_handOffCounted.erase(found);
    }
    if (!outcome.accepted.isEmpty()) {
        markTaken(outcome.accepted); // only what the tool took
    }
    if (outcome.complete()) {
        if (counted) {
            showMessage(text(kSentAll).arg(outcome.accepted.size()));
        }
        return;
    }
    QString message = outcome.error;
    if (counted && !outcome.accepted.isEmpty()) {
        message += QLatin1Char('\n') + text(kSentAll).arg(outcome.accepted.size());
    }
    showMessage(message);
}

int TMainForm::handOffsRunning() const
{
    return m_handOff->running();
}

void TMainForm::OpenDownloadToolSettings()
{
    // Window-modal without a loop of its own; it deletes itself once closed.
    auto* dialog = new DownloadToolDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void TMainForm::ItemThunderButtonClick(int id)
{
    handToThunder(addressOf(id));
}

void TMainForm::PowerItemThunderButtonClick(int id)
{
    guarded([&] {
        const QString address = addressOf(id);
        if (address.isEmpty()) {
            showMessage(text(kFetchAddressFirst));
            return;
        }
        handToThunder(address);
    });
}

void TMainForm::ItemED2KShowEditClick(ItemAddressEdit* edit)
{
    edit->selectAll();
}

void TMainForm::showFetching(int id, bool fetching)
{
    const auto found = m_panels.find(id);
    if (found == m_panels.end() || found->second.GetAddressButton == nullptr) {
        return;
    }
    SetResultPanelFetching(found->second, fetching);
}

void TMainForm::ItemGetAddressButtonClick(int id)
{
    ResultEntry* entry = m_results.find(id);
    if (!entry || entry->Fetching) {
        return;
    }
    m_fetchQueue->withdraw(id); // fetched now, not when its turn in a fetch of all comes
    entry->Fetching = true;
    showFetching(id, true);
    m_session->fetchAddress(id, entry->Data.DetailUrl);
}

void TMainForm::onAddressFetched(int id, const QString& address)
{
    ResultEntry* entry = m_results.find(id);
    if (!entry) {
        return; // merged away meanwhile
    }
    entry->Data.Address = address;
    entry->Fetching = false;
    entry->FetchFailure.clear();
    showFetching(id, false);
    const auto found = m_panels.find(id);
    if (found == m_panels.end()) {
        return;
    }
    SetResultPanelFailure(found->second, QString());
    found->second.AddressEdit->setText(address);
    found->second.AddressEdit->setCursorPosition(0);
    SetResultPanelTaken(*found->second.Panel, entry->Number, isTaken(address));
}

void TMainForm::onAddressMissing(int id)
{
    addressNotFetched(id, text(kNoLinkOnDetailPage));
}

void TMainForm::onAddressFailed(int id, const TFailure& failure)
{
    addressNotFetched(id, failureText(false, failure.Kind));
}

void TMainForm::addressNotFetched(int id, const QString& reason)
{
    ResultEntry* entry = m_results.find(id);
    if (!entry) {
        return; // merged away meanwhile
    }
    // The box shows what the fetch gave: nothing.
    entry->Data.Address.clear();
    entry->Fetching = false;
    showFetching(id, false);
    const QString failure = text(kFetchFailedBecause).arg(reason);
    entry->FetchFailure = failure;
    if (const auto found = m_panels.find(id); found != m_panels.end()) {
        found->second.AddressEdit->clear();
        SetResultPanelFailure(found->second, failure); // the panel says so until fetched
        SetResultPanelTaken(*found->second.Panel, entry->Number, false);
    }
    if (!m_fetchQueue->running()) {
        setStatusText(failure); // a fetch of all counts its failures in its own line
    }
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
    // A failed write moves the marks to memory once, with every mark kept; from then on
    // the marks go there without complaint.
    const bool wasPersistent = m_marks->persistent();
    const bool kept = m_marks->mark(files);
    if (!kept || wasPersistent != m_marks->persistent()) {
        WriteLog(QStringLiteral("E1"),
                 zorvane::protocol::toAnsi((kept ? QStringLiteral("taken marks kept for the rest "
                                                                  "of this run only: ")
                                                 : QStringLiteral("taken marks not kept: ")) +
                                           m_marks->error()));
        if (!std::exchange(m_marksFailureTold, true)) {
            setStatusText(text(kMarksNotKept));
        }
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
    // With a selection the menu acts on it first; the whole list's items follow.
    const std::vector<int> selected = available ? selectedIds() : std::vector<int>();
    if (!selected.empty()) {
        add("CopySelectedAction", kMenuCopySelected, &TMainForm::CopySelectedAddresses);
        add("SendSelectedAction", kMenuSendSelected, &TMainForm::SendSelectedToDownloader);
        add("CopyNamesAction", kMenuCopyNames, &TMainForm::CopySelectedNames);
        const bool powerful = std::any_of(selected.begin(), selected.end(), [this](int id) {
            const ResultEntry* entry = m_results.find(id);
            return entry && !entry->Data.DetailUrl.isEmpty();
        });
        if (powerful) {
            add("OpenDetailAction", kMenuOpenDetail, &TMainForm::OpenSelectedDetailPages);
        }
        menu->addSeparator();
    }
    add("CopyAllAction", kMenuCopyAll, &TMainForm::CopyAllAddresses);
    add("SendAllAction", kMenuSendAll, &TMainForm::SendAllToDownloader);
    add("DownloadToolAction", kMenuDownloadTool, &TMainForm::OpenDownloadToolSettings)
        ->setEnabled(true); // a setting, not an action on the list
    menu->addSeparator();
    const bool addressesToFetch = std::any_of(
        m_results.entries().begin(), m_results.entries().end(), [](const ResultEntry& entry) {
            return entry.Data.Address.isEmpty() && !entry.Data.DetailUrl.isEmpty();
        });
    if (addressesToFetch) {
        add("FetchAllAction", kMenuFetchAll, &TMainForm::FetchAllAddresses);
    }
    menu->addSeparator();
    add("SortBySizeAction", kMenuSortBySize, &TMainForm::SortBySize);
    add("SortByNameAction", kMenuSortByName, &TMainForm::SortByName);
    add("MergeAction", kMenuMerge, &TMainForm::MergeDuplicates);
    if (powerSearchRunning() || m_fetchQueue->running()) {
        menu->addSeparator();
        add("StopAction", kMenuStop, &TMainForm::StopPowerSearch)->setEnabled(true);
    }
    m_resultMenu = menu;
    menu->popup(globalPos); // no loop of its own: the chosen action runs from the main loop
}

void TMainForm::CopyAllAddresses()
{
    guarded([&] {
        // Every result shown: those the filter hides are left alone.
        const QStringList addresses = addressesOf(shownIds());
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
    const QStringList addresses = addressesOf(shownIds());
    if (addresses.isEmpty()) {
        showMessage(text(kNothingToSend));
        return;
    }
    sendToDownloader(addresses);
}

void TMainForm::sendToDownloader(const QStringList& addresses)
{
    if (addresses.size() > kSentWithoutAsking) {
        qint64 bytes = 0;
        for (const QString& address : addresses) {
            if (const std::optional<Ed2kFileId> file = ParseEd2kFileId(address)) {
                bytes += std::max<qint64>(0, file->Size.toLongLong());
            }
        }
        const double gigabytes = static_cast<double>(bytes) / (1024.0 * 1024.0 * 1024.0);
        if (!askUser(text(kConfirmSend)
                         .arg(addresses.size())
                         .arg(QString::number(gigabytes, 'f', gigabytes < 10 ? 2 : 1)))) {
            return;
        }
    }
    // One hand-off for all; onHandedOver says how many the tool took.
    m_handOffCounted[m_handOff->start(addresses)] = true;
}

bool TMainForm::askUser(const QString& question)
{
    return platform::SkinMessage::Ask(this, question);
}

void TMainForm::SortBySize()
{
    using zorvane::session::ListOrder;
    // Choosing the same order again turns it round.
    m_sortReversed = m_sortOrder == ListOrder::BySize && !m_sortReversed;
    m_sortOrder = ListOrder::BySize;
    applyChosenOrder();
    showTop();
    setStatusText(text(m_sortReversed ? kSortedBySizeSmallestFirst : kSortedBySizeLargestFirst));
}

void TMainForm::SortByName()
{
    using zorvane::session::ListOrder;
    m_sortReversed = m_sortOrder == ListOrder::ByName && !m_sortReversed;
    m_sortOrder = ListOrder::ByName;
    applyChosenOrder();
    showTop();
    setStatusText(text(m_sortReversed ? kSortedByNameBackward : kSortedByNameForward));
}

bool TMainForm::applyChosenOrder()
{
    using zorvane::session::ListOrder;
    switch (m_sortOrder) {
    case ListOrder::BySize:
        m_results.sortBySize(m_sortReversed);
        break;
    case ListOrder::ByName:
        m_results.sortByName(m_sortReversed);
        break;
    case ListOrder::AsFound:
        return false;
    }
    rebuildList();
    return true;
}

void TMainForm::restoreState()
{
    const zorvane::session::WindowState state = zorvane::session::WindowState::load();
    MainRadioGroup->setItemIndex(state.SearchMode);
    m_sortOrder = state.Order;
    m_sortReversed = state.OrderReversed;
    if (state.Geometry.isEmpty() || !restoreGeometry(state.Geometry)) {
        // The designed size, centred on the screen.
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            move(screen->availableGeometry().center() - rect().center());
        }
    }
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    zorvane::session::WindowState state;
    state.Geometry = saveGeometry();
    state.SearchMode = MainRadioGroup->ItemIndex() == 1 ? 1 : 0;
    state.Order = m_sortOrder;
    state.OrderReversed = m_sortReversed;
    if (!state.save()) {
        WriteLog(QStringLiteral("E1"),
                 zorvane::protocol::toAnsi(QStringLiteral("window state not saved: ") +
                                           zorvane::ClientSettings::path()));
    }
    QWidget::closeEvent(event);
}

void TMainForm::showTop()
{
    Main_ScrollBar->setValue(Main_ScrollBar->minimum());
}

void TMainForm::MergeDuplicates()
{
    const int merged = m_results.mergeDuplicates();
    if (merged > 0) {
        rebuildList(); // the selection keeps the results that stayed
        showTop();
        showMessage(text(kMerged).arg(merged));
    } else {
        showMessage(text(kNoDuplicates));
    }
}

// ---- Fetching every address ------------------------------------------------------------

void TMainForm::FetchAllAddresses()
{
    // The selected results, or every one; those without an address and not being fetched.
    const std::vector<int> selected = selectedIds();
    const std::vector<int> ids = selected.empty() ? shownIds() : selected;
    std::vector<zorvane::session::AddressToFetch> items;
    for (const int id : ids) {
        const ResultEntry* entry = m_results.find(id);
        if (entry && entry->Data.Address.isEmpty() && !entry->Data.DetailUrl.isEmpty() &&
            !entry->Fetching) {
            items.push_back({id, entry->Data.DetailUrl});
        }
    }
    if (items.empty()) {
        showMessage(text(kNothingToFetch));
        return;
    }
    m_fetchQueue->start(items);
    updateSearchButton();
}

void TMainForm::onFetchAllProgress(int done, int total)
{
    setStatusText(text(kFetchingAll).arg(done).arg(total));
}

void TMainForm::onFetchAllEnded(int fetched, int missingOrFailed, bool stopped)
{
    updateSearchButton();
    if (stopped) {
        setStatusText(text(kFetchAllStopped).arg(fetched));
    } else if (missingOrFailed > 0) {
        setStatusText(text(kFetchedAllWithFailures).arg(fetched).arg(missingOrFailed));
    } else {
        setStatusText(text(kFetchedAll).arg(fetched));
    }
}
