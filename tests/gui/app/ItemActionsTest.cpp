// SPDX-License-Identifier: GPL-3.0-or-later
// The actions of a result panel: copy, hand to the Thunder agent, and fetch the address
// of a powerful-search result from its detail page.

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include "AppTestSupport.h"
#include "core/common/MessageNumbers.h"
#include "core/common/SharedRecords.h"
#include "core/platform/Automation.h"
#include "core/platform/Thread.h"
#include "gui/app/MainForm.h"
#include "gui/app/RadioGroup.h"
#include "gui/platform/Application.h"
#include "gui/platform/SkinEdit.h"

namespace platform = zorvane::platform;

namespace {

// The automation class name that the Thunder button creates an agent from; the not-registered row
// of thunderErrorsAreShown unregisters it so that creating the agent fails.
const QString kThunder = QStringLiteral("ThunderAgent.Agent.1");
// Texts are compared exactly against what MessageRecorder and statusText return; kFetchFailed's %1
// takes one of the three reasons below, e.g. kFetchFailed.arg(kSiteRefused) in failedFetches_data.
const QString kCopied = QStringLiteral("复制成功！");
const QString kFetchFirst = QStringLiteral("请先获取下载地址！");
const QString kFetchFailed = QStringLiteral("获取下载地址失败：%1");
const QString kSiteUnreachable = QStringLiteral("无法连接资源网站，请稍后再试！");
const QString kSiteRefused =
    QStringLiteral("资源网站拒绝了请求（今日访问次数已用完），请明天再试！");
const QString kNoLinkOnPage = QStringLiteral("详情页中没有下载地址");
// panelState tells idle from fetching by the Get-address button's caption together with the
// enabled flags of all three buttons.
const QString kIdleCaption = QStringLiteral("获取下载地址");
const QString kFetchingCaption = QStringLiteral("正在获取...");
// A page that contains an ed2k link yet must be reported as a refusal, so the form has to
// recognise the refusal before it takes any link from the page.
const QString kRefusal =
    QStringLiteral("<html><head><title>抱歉，请您明天再来</title></head><body>服务器负担过重"
                   "，请明天再来。<a href=\"ed2k://|file|x|1|X|/\">x</a></body></html>");

// A minimal detail page whose only anchor carries link as both href and text.
QString detailPage(const QString& link)
{
    return QStringLiteral("<html><head><title>详情</title></head><body><p>下载：</p>"
                          "<a href=\"%1\">%1</a></body></html>")
        .arg(link);
}

/// Fills the list with service results by the worker's message: element i has the
/// address "ed2k://|file|s<i>|...", element 2 an empty one.
void fillServiceList(TMainForm& form)
{
    // The leading {} does not become a panel: thunderErrorsAreShown sees two items, numbered 1 and
    // 2 after their array index, and panel 2's address is empty.
    auto reply = std::make_unique<TResult>();
    reply->JsonString =
        QString::fromUtf8(R"([{},{"DIT_NAME":"one","DIT_ED2K":"ed2k://|file|s1.avi|100|H1|/",)") +
        QString::fromUtf8(R"("DIT_SIZE":"100"},{"DIT_NAME":"two","DIT_ED2K":"","DIT_SIZE":"0"}])");
    // sendRecord is handled before it returns (answerForUnknownBoxIsFreed relies on this), so the
    // panels exist once this function ends.
    sendRecord(form.handle(), Msg::SearchResult, 0, std::move(reply));
}

/// Adds powerful results by the worker's messages; their detail pages are
/// <site>/detail/<i>.html. Returns the panels' numbers in the order sent.
QStringList addPowerResults(TMainForm& form, const QByteArray& site, int count)
{
    // Panels that already exist are skipped, so the returned numbers cover only those this call
    // added; mid strips the "ItemPanel" prefix, e.g. "ItemPanel0" gives "0".
    const std::size_t before = form.items().size();
    for (int i = 1; i <= count; ++i) {
        auto found = std::make_shared<TSearchObj>();
        found->Caption = QStringLiteral("结果%1").arg(i);
        // Matches the paths given to FakeBackend::setDetailPage in the tests, e.g.
        // "/detail/1.html" for the first result.
        found->SearchUrl = QString::fromUtf8(site) + QStringLiteral("/detail/%1.html").arg(i);
        found->Size = QStringLiteral("文件大小：%1 MB").arg(i);
        auto record = std::make_unique<TThreadMessageData>();
        record->ResultObject = found;
        // Each result goes as its own ThreadOver record with parameter 5; the plain ThreadOver
        // with 1 follows all of them, in the same order fillPowerful uses to end a search.
        sendRecord(form.handle(), Msg::ThreadOver, 5, std::move(record));
    }
    sendPlain(form.handle(), Msg::ThreadOver, 1);
    QStringList numbers;
    for (std::size_t i = before; i < form.items().size(); ++i) {
        numbers << form.items().at(i)->objectName().mid(QStringLiteral("ItemPanel").size());
    }
    return numbers;
}

// Finds panel "ItemPanel"+n, then its direct child stem+n, e.g. "ItemCopyButton1" inside
// "ItemPanel1"; yields null when either is absent, so callers can QVERIFY the result.
template <typename T> T* control(const TMainForm& form, const QString& stem, const QString& n)
{
    auto* panel = form.findChild<QFrame*>(QStringLiteral("ItemPanel") + n);
    return panel ? panel->findChild<T*>(stem + n, Qt::FindDirectChildrenOnly) : nullptr;
}

QPushButton* button(const TMainForm& form, const char* stem, const QString& n)
{
    return control<QPushButton>(form, QLatin1String(stem), n);
}

QLineEdit* addressBox(const TMainForm& form, const QString& n)
{
    return control<QLineEdit>(form, QStringLiteral("ItemED2KShowEdit"), n);
}

void click(QPushButton* target)
{
    // On a null button QVERIFY returns only from this helper; the calling test goes on, but the
    // case is already marked failed.
    QVERIFY(target);
    QTest::mouseClick(target, Qt::LeftButton);
}

/// The panel's state: "idle" or "fetching", or "mixed" when the controls disagree.
QString panelState(const TMainForm& form, const QString& n)
{
    // "missing" lets a vanished panel show up as a distinct state in a comparison instead of a
    // null dereference.
    QPushButton* copy = button(form, "ItemCopyButton", n);
    QPushButton* thunder = button(form, "ItemThunderButton", n);
    QPushButton* getAddress = button(form, "ItemGetAddressButton", n);
    if (!copy || !thunder || !getAddress) {
        return QStringLiteral("missing");
    }
    // Idle needs all three buttons enabled and the idle caption, fetching needs all three disabled
    // and the fetching caption; anything else, e.g. enabled buttons with the fetching caption, is
    // "mixed".
    if (copy->isEnabled() && thunder->isEnabled() && getAddress->isEnabled() &&
        getAddress->text() == kIdleCaption) {
        return QStringLiteral("idle");
    }
    if (!copy->isEnabled() && !thunder->isEnabled() && !getAddress->isEnabled() &&
        getAddress->text() == kFetchingCaption) {
        return QStringLiteral("fetching");
    }
    return QStringLiteral("mixed");
}

} // namespace

class ItemActionsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after each test function and data row, so a fetch or hand-off left running by one case
    // cannot land in the next one's form.
    void cleanup() { waitForWorkers(); }

    void copyPutsAddressOnClipboard_data();
    void copyPutsAddressOnClipboard();
    void clickSelectsServiceAddress();
    void thunderGetsAddressUnchanged_data();
    void thunderGetsAddressUnchanged();
    void thunderErrorsAreShown_data();
    void thunderErrorsAreShown();
    void powerThunderRefusesEmptyAddress();
    void fetchMovesPanelThroughStates();
    void failedFetches_data();
    void failedFetches();
    void twoFetchesAtOnce();
    void answerAfterListWasCleared();
    void answerForUnknownBoxIsFreed();
};

// The powerful row uses panel "0" because the first powerful panel on a fresh form gets that
// number, as answerForUnknownBoxIsFreed also shows.
void ItemActionsTest::copyPutsAddressOnClipboard_data()
{
    QTest::addColumn<bool>("powerful");
    QTest::addColumn<QString>("n");
    QTest::addColumn<QString>("expected"); ///< on the clipboard
    QTest::addColumn<QString>("message");
    QTest::newRow("service result") << false << "1"
                                    << "ed2k://|file|s1.avi|100|H1|/" << kCopied;
    // Nothing to copy: the clipboard keeps what it held, and the user learns why.
    QTest::newRow("service result, empty address") << false << "2"
                                                   << "previous contents" << kFetchFirst;
    QTest::newRow("powerful result before fetching") << true << "0"
                                                     << "previous contents" << kFetchFirst;
}

void ItemActionsTest::copyPutsAddressOnClipboard()
{
    QFETCH(bool, powerful);
    QFETCH(QString, n);
    QFETCH(QString, expected);
    QFETCH(QString, message);
    const auto form = shownForm();
    if (powerful) {
        addPowerResults(*form, "http://127.0.0.1:9", 1);
    } else {
        fillServiceList(*form);
    }
    // Seeding the clipboard makes an untouched clipboard distinguishable from one that was
    // written.
    QGuiApplication::clipboard()->setText(QStringLiteral("previous contents"));
    // Created after the list is filled, so only messages caused by the click are recorded.
    MessageRecorder messages;

    click(button(*form, "ItemCopyButton", n));

    QCOMPARE(messages.texts(), QStringList{message});
    // Retried until it matches or times out, since the clipboard may not report new text at once.
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), expected);
}

void ItemActionsTest::clickSelectsServiceAddress()
{
    const auto form = shownForm();
    fillServiceList(*form);
    QLineEdit* box = addressBox(*form, QStringLiteral("1"));
    QVERIFY(box);
    QVERIFY(box->selectedText().isEmpty());
    // One click inside the box must select the whole address, not just place the cursor.
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(30, 10));
    QCOMPARE(box->selectedText(), QStringLiteral("ed2k://|file|s1.avi|100|H1|/"));
}

void ItemActionsTest::thunderGetsAddressUnchanged_data()
{
    QTest::addColumn<QString>("n");
    QTest::addColumn<QString>("address");
    QTest::newRow("with address") << "1"
                                  << "ed2k://|file|s1.avi|100|H1|/";
    QTest::newRow("empty address is handed over too") << "2"
                                                      << "";
}

void ItemActionsTest::thunderGetsAddressUnchanged()
{
    QFETCH(QString, n);
    QFETCH(QString, address);
    RecordingAgentRegistration agent;
    const auto form = shownForm();
    fillServiceList(*form);
    MessageRecorder messages;

    click(button(*form, "ItemThunderButton", n));
    // The agent log is read only after handOffsDone reports the hand-off finished.
    QVERIFY(handOffsDone(*form));

    QCOMPARE(messages.texts(), QStringList()); // nothing is shown on success
    // Exactly one agent was created and none is left alive, so the agent is released after the two
    // calls.
    QCOMPARE(agent.log->created, 1);
    QCOMPARE(agent.log->alive, 0);
    // AddTask takes eight arguments: the address exactly as shown (even when empty), four empty
    // QStrings, then qint8 -1, qint32 0 and qint8 -1; the types are checked as well as the values.
    // CommitTasks follows with no arguments.
    QCOMPARE(agent.log->calls.size(), 2);
    QCOMPARE(agent.log->calls.at(0).first, QStringLiteral("AddTask"));
    const QVariantList args = agent.log->calls.at(0).second;
    QCOMPARE(args.size(), 8);
    QCOMPARE(args.at(0).toString(), address);
    for (int i = 1; i <= 4; ++i) {
        QCOMPARE(args.at(i).metaType(), QMetaType::fromType<QString>());
        QCOMPARE(args.at(i).toString(), QString());
    }
    QCOMPARE(args.at(5).metaType(), QMetaType::fromType<qint8>());
    QCOMPARE(args.at(5).value<qint8>(), qint8(-1));
    QCOMPARE(args.at(6).metaType(), QMetaType::fromType<qint32>());
    QCOMPARE(args.at(6).value<qint32>(), 0);
    QCOMPARE(args.at(7).value<qint8>(), qint8(-1));
    QCOMPARE(agent.log->calls.at(1).first, QStringLiteral("CommitTasks"));
    QVERIFY(agent.log->calls.at(1).second.isEmpty());

    // A new agent for every click.
    click(button(*form, "ItemThunderButton", n));
    QVERIFY(handOffsDone(*form));
    // Each click creates and releases its own agent, so the counts go to 2 created and 0 alive.
    QCOMPARE(agent.log->created, 2);
    QCOMPARE(agent.log->alive, 0);
}

void ItemActionsTest::thunderErrorsAreShown_data()
{
    QTest::addColumn<QString>("failingMethod"); // empty: no agent registered at all
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("callsMade");
    // callsMade counts the calls logged before the error: 0 when AddTask fails, so the failing
    // call itself is not logged, and 1 when CommitTasks fails, because AddTask was logged first.
    QTest::newRow("not registered")
        << ""
        << "没有找到电驴下载工具。请安装 aMule（提供 ed2k 命令）或其他能打开 ed2k 链接的下载工具。"
        << 0;
    QTest::newRow("AddTask fails") << "AddTask"
                                   << "The agent refused AddTask" << 0;
    QTest::newRow("CommitTasks fails") << "CommitTasks"
                                       << "The agent refused CommitTasks" << 1;
}

void ItemActionsTest::thunderErrorsAreShown()
{
    QFETCH(QString, failingMethod);
    QFETCH(QString, message);
    QFETCH(int, callsMade);
    // optional, so that the not-registered row creates no registration at all.
    std::optional<RecordingAgentRegistration> agent;
    if (!failingMethod.isEmpty()) {
        agent.emplace();
        agent->log->failingMethod = failingMethod;
    } else {
        platform::UnregisterAutomationClass(kThunder);
    }
    const auto form = shownForm();
    fillServiceList(*form);
    MessageRecorder messages;

    click(button(*form, "ItemThunderButton", QStringLiteral("1")));
    QVERIFY(handOffsDone(*form));

    QCOMPARE(messages.texts(), QStringList{message});
    if (agent) {
        QCOMPARE(agent->log->calls.size(), callsMade);
        QCOMPARE(agent->log->alive, 0); // released on the way out as well
    }
    // Still the two service panels: a failed hand-off neither removes nor adds any.
    QCOMPARE(form->items().size(), std::size_t(2)); // nothing else changed
}

// Unlike a service result with an empty address, which is handed over, a powerful result without a
// fetched address is refused with kFetchFirst before any agent is created.
void ItemActionsTest::powerThunderRefusesEmptyAddress()
{
    RecordingAgentRegistration agent;
    const auto form = shownForm();
    const QStringList numbers = addPowerResults(*form, "http://127.0.0.1:9", 1);
    MessageRecorder messages;

    click(button(*form, "ItemThunderButton", numbers.first()));

    QCOMPARE(messages.texts(), QStringList{kFetchFirst});
    QCOMPARE(agent.log->created, 0);
}

void ItemActionsTest::fetchMovesPanelThroughStates()
{
    RecordingAgentRegistration agent;
    FakeBackend backend;
    // The gate holds the detail page's reply until open(); waiting() counts the requests held, so
    // the test can look at the panel while a request is pending.
    auto gate = std::make_shared<Gate>();
    backend.setDetailPage(QStringLiteral("/detail/1.html"),
                          detailPage(QStringLiteral("ed2k://|file|a.avi|100|ABC|/")), gate);
    const auto form = shownForm();
    const QString n = addPowerResults(*form, backend.siteUrl(), 1).first();
    QCOMPARE(panelState(*form, n), QStringLiteral("idle"));

    click(button(*form, "ItemGetAddressButton", n));
    // The panel switches to fetching as soon as the click is handled, before any reply arrives.
    QCOMPARE(panelState(*form, n), QStringLiteral("fetching"));
    QTRY_COMPARE_WITH_TIMEOUT(gate->waiting(), 1, 20000);

    gate->open();
    QTRY_COMPARE_WITH_TIMEOUT(panelState(*form, n), QStringLiteral("idle"), 20000);
    QCOMPARE(addressBox(*form, n)->text(), QStringLiteral("ed2k://|file|a.avi|100|ABC|/"));
    // A successful fetch does not replace the status text with its own message.
    QCOMPARE(form->statusText(), QStringLiteral("共 1 个资源")); // a fetch leaves the count

    // The fetched address now goes to the agent and the clipboard.
    MessageRecorder messages;
    click(button(*form, "ItemThunderButton", n));
    QVERIFY(handOffsDone(*form));
    QCOMPARE(agent.log->calls.size(), 2);
    QCOMPARE(agent.log->calls.at(0).second.at(0).toString(),
             QStringLiteral("ed2k://|file|a.avi|100|ABC|/"));
    click(button(*form, "ItemCopyButton", n));
    QTRY_COMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("ed2k://|file|a.avi|100|ABC|/"));

    // A second fetch replaces the text.
    backend.setDetailPage(QStringLiteral("/detail/1.html"),
                          detailPage(QStringLiteral("ed2k://|file|b.avi|200|DEF|/")));
    // Without a gate the new page is served at once.
    click(button(*form, "ItemGetAddressButton", n));
    QTRY_COMPARE_WITH_TIMEOUT(addressBox(*form, n)->text(),
                              QStringLiteral("ed2k://|file|b.avi|200|DEF|/"), 20000);
    QTRY_COMPARE(panelState(*form, n), QStringLiteral("idle"));
    // Only the copy produced a message: the hand-off and both fetches showed nothing.
    QCOMPARE(messages.texts(), QStringList{kCopied});
}

void ItemActionsTest::failedFetches_data()
{
    QTest::addColumn<QString>("page"); // empty: the page does not exist (error)
    QTest::addColumn<QString>("status");
    // No page at all gives the unreachable reason; kRefusal must give the refused reason even
    // though it holds a link.
    QTest::newRow("request fails") << QString() << kFetchFailed.arg(kSiteUnreachable);
    QTest::newRow("site refuses") << kRefusal << kFetchFailed.arg(kSiteRefused);
    QTest::newRow("page without a link")
        << QStringLiteral("<html><body><p>no link</p></body></html>")
        << kFetchFailed.arg(kNoLinkOnPage);
}

void ItemActionsTest::failedFetches()
{
    QFETCH(QString, page);
    QFETCH(QString, status);
    FakeBackend backend;
    if (!page.isEmpty()) {
        backend.setDetailPage(QStringLiteral("/detail/1.html"), page);
    }
    const auto form = shownForm();
    const QString n = addPowerResults(*form, backend.siteUrl(), 1).first();

    click(button(*form, "ItemGetAddressButton", n));
    // Failure is reported only in the status text: the panel returns to idle and its box stays
    // empty.
    QTRY_COMPARE_WITH_TIMEOUT(form->statusText(), status, 20000);
    QCOMPARE(panelState(*form, n), QStringLiteral("idle"));
    QCOMPARE(addressBox(*form, n)->text(), QString());
    // The data tag with spaces replaced names the picture, e.g. "site refuses" gives
    // "item_fetch_failed_site_refuses".
    saveScreenshot(*form, QStringLiteral("item_fetch_failed_") +
                              QString(QTest::currentDataTag()).replace(QLatin1Char(' '), '_'));
    // Nothing to hand over or copy yet.
    MessageRecorder messages;
    click(button(*form, "ItemCopyButton", n));
    QCOMPARE(messages.texts(), QStringList{kFetchFirst});

    // A later success fills the box and leaves the status text in place.
    backend.setDetailPage(QStringLiteral("/detail/1.html"),
                          detailPage(QStringLiteral("ed2k://|file|ok.avi|1|OK|/")));
    click(button(*form, "ItemGetAddressButton", n));
    QTRY_COMPARE_WITH_TIMEOUT(addressBox(*form, n)->text(),
                              QStringLiteral("ed2k://|file|ok.avi|1|OK|/"), 20000);
    QTRY_COMPARE(panelState(*form, n), QStringLiteral("idle"));
    // A later success leaves the failure text in place, matching fetchMovesPanelThroughStates,
    // where a success leaves the count.
    QCOMPARE(form->statusText(), status);
}

void ItemActionsTest::twoFetchesAtOnce()
{
    FakeBackend backend;
    auto first = std::make_shared<Gate>();
    auto second = std::make_shared<Gate>();
    backend.setDetailPage(QStringLiteral("/detail/1.html"),
                          detailPage(QStringLiteral("ed2k://|file|one|1|A|/")), first);
    backend.setDetailPage(QStringLiteral("/detail/2.html"),
                          detailPage(QStringLiteral("ed2k://|file|two|2|B|/")), second);
    const auto form = shownForm();
    const QStringList numbers = addPowerResults(*form, backend.siteUrl(), 2);
    QCOMPARE(numbers.size(), 2);

    click(button(*form, "ItemGetAddressButton", numbers.at(0)));
    click(button(*form, "ItemGetAddressButton", numbers.at(1)));
    QCOMPARE(panelState(*form, numbers.at(0)), QStringLiteral("fetching"));
    QCOMPARE(panelState(*form, numbers.at(1)), QStringLiteral("fetching"));
    // Both requests are held at the same time, which shows the fetches run side by side rather
    // than one after the other.
    QTRY_VERIFY_WITH_TIMEOUT(first->waiting() == 1 && second->waiting() == 1, 20000);

    // The later request answers first.
    second->open();
    // Answers are matched to their own panel, not to the order of the requests.
    QTRY_COMPARE_WITH_TIMEOUT(panelState(*form, numbers.at(1)), QStringLiteral("idle"), 20000);
    QCOMPARE(addressBox(*form, numbers.at(1))->text(), QStringLiteral("ed2k://|file|two|2|B|/"));
    QCOMPARE(panelState(*form, numbers.at(0)), QStringLiteral("fetching"));
    QCOMPARE(addressBox(*form, numbers.at(0))->text(), QString());

    first->open();
    QTRY_COMPARE_WITH_TIMEOUT(panelState(*form, numbers.at(0)), QStringLiteral("idle"), 20000);
    QCOMPARE(addressBox(*form, numbers.at(0))->text(), QStringLiteral("ed2k://|file|one|1|A|/"));
    QCOMPARE(addressBox(*form, numbers.at(1))->text(), QStringLiteral("ed2k://|file|two|2|B|/"));
}

void ItemActionsTest::answerAfterListWasCleared()
{
    FakeBackend backend;
    backend.setSearchReply(QString::fromUtf8(
        R"([{},{"DIT_NAME":"new","DIT_ED2K":"ed2k://|file|new|1|N|/","DIT_SIZE":"1"}])"));
    auto gate = std::make_shared<Gate>();
    backend.setDetailPage(QStringLiteral("/detail/1.html"),
                          detailPage(QStringLiteral("ed2k://|file|late|1|L|/")), gate);
    const auto form = shownForm();
    const QString n = addPowerResults(*form, backend.siteUrl(), 1).first();
    click(button(*form, "ItemGetAddressButton", n));
    QTRY_COMPARE_WITH_TIMEOUT(gate->waiting(), 1, 20000);

    // A new search clears the list while the fetch still runs.
    MessageRecorder messages;
    // This search's reply comes from setSearchReply and replaces the powerful list with one
    // service panel.
    QTest::mouseClick(form->Lucky_Button, Qt::LeftButton);
    // The re-enabled button marks the search as finished; searchService waits on it the same way.
    QTRY_VERIFY_WITH_TIMEOUT(form->Lucky_Button->isEnabled(), 20000);
    QCOMPARE(form->items().size(), std::size_t(1));
    const QString status = form->statusText();

    gate->open();
    // Lets the late fetch deliver its answer; it must not write into the new panel "1", bring back
    // any Get-address button, change the status text or show a message.
    waitForWorkers();
    QCOMPARE(form->items().size(), std::size_t(1));
    QCOMPARE(addressBox(*form, QStringLiteral("1"))->text(),
             QStringLiteral("ed2k://|file|new|1|N|/"));
    QVERIFY(
        form->findChildren<QPushButton*>(QRegularExpression("^ItemGetAddressButton")).isEmpty());
    QCOMPARE(form->statusText(), status);
    QCOMPARE(messages.texts(), QStringList());
}

void ItemActionsTest::answerForUnknownBoxIsFreed()
{
    const auto form = shownForm();
    addPowerResults(*form, "http://127.0.0.1:9", 1);
    // Three ResultData values are tried, each against a handle that no panel owns.
    const QStringList rows{QString(), QStringLiteral("E"), QStringLiteral("l")};
    for (const QString& outcome : rows) {
        auto request = std::make_shared<TSearchObj>();
        // A fresh handle, so no panel's request matches this answer.
        request->Handle = platform::allocateHandle(); // no box waits for it
        request->eMuleAddr = QStringLiteral("ed2k://|file|stray|1|S|/");
        const std::weak_ptr<TSearchObj> watch = request;
        auto record = std::make_unique<TThreadMessageData>();
        record->ResultData = outcome.toLatin1();
        record->ResultObject = std::move(request);
        sendRecord(form->handle(), Msg::GetSingleDetail, 1, std::move(record));
        // The weak_ptr has expired right after sendRecord, so the form released the object
        // together with the record for every outcome.
        QVERIFY(watch.expired()); // the object went with the record
    }
    // Panel 0, the only panel present, is left untouched by all three stray answers.
    QCOMPARE(addressBox(*form, QStringLiteral("0"))->text(), QString());
    QCOMPARE(panelState(*form, QStringLiteral("0")), QStringLiteral("idle"));
    QCOMPARE(form->statusText(), QStringLiteral("共 1 个资源"));
}

int main(int argc, char** argv)
{
    // The application object must exist before the test creates any widget; qExec then runs the
    // private slots in declaration order.
    platform::Application app(argc, argv);
    ItemActionsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ItemActionsTest.moc"
