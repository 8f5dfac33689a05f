// SPDX-License-Identifier: GPL-3.0-or-later
// The result list's tools on the real widgets: its context menu (copy or hand over every
// address, sort, merge duplicates, stop), the marks of taken files across searches and
// restarts, the keyword history's drop-down, and stopping a ten-page powerful search on
// a slow loopback site with its progress in the status line.

#include <algorithm>
#include <chrono>
#include <optional>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QCompleter>
#include <QContextMenuEvent>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include "AppTestSupport.h"
#include "ListTestSupport.h"
#include "core/common/LogFile.h"
#include "core/common/MessageNumbers.h"
#include "core/common/SharedRecords.h"
#include "core/session/KeywordHistory.h"
#include "core/session/MergeKey.h"
#include "core/session/TakenMarks.h"
#include "gui/app/MainForm.h"
#include "gui/app/RadioGroup.h"
#include "gui/platform/Application.h"
#include "gui/platform/SkinEdit.h"
#include "support/SitePages.h"

namespace {

// The only message the stopped ten-page powerful search may raise: stopTenPageSearchMidway
// compares the recorded messages to a list holding just this text, so an added or missing message
// fails every row.
const QString kPowerNotice = QStringLiteral("强力搜索速度较慢，请耐心等待！");
// The message one click on a copy button raises; the mid-run marks test expects it three times for
// its three clicks and nothing else, so the marks failure may show only in the status line.
const QString kCopied = QStringLiteral("复制成功！");

/// True when every panel and every control in it has a name no other one has.
bool namesUnique(const TMainForm& form)
{
    // The set keeps only distinct names while count totals every name offered to it, so any repeat
    // leaves the set smaller. For example, two panels each holding a control named ItemCopyButton
    // give a count of 4 but a set of 3, and the check fails.
    std::set<QString> names;
    std::size_t count = 0;
    for (const QFrame* panel : form.items()) {
        // findChildren searches recursively by default, so controls nested inside a panel's inner
        // layouts or frames are checked as well.
        const QList<QWidget*> controls = panel->findChildren<QWidget*>();
        for (const QWidget* control : controls) {
            // Unnamed controls are skipped, so anonymous children never count as clashes. The
            // panel's own name below is counted even when it is empty, so two unnamed panels would
            // make the check fail.
            if (!control->objectName().isEmpty()) {
                names.insert(control->objectName());
                ++count;
            }
        }
        names.insert(panel->objectName());
        ++count;
    }
    return names.size() == count;
}

/// Lines of the error log that contain `needle`.
int errorLogLinesWith(const QByteArray& needle)
{
    // Counts only lines, not occurrences, across every file matching E1_*.log in the log folder
    // and its subfolders. Callers compare a count taken before an action with one taken after, so
    // lines left by earlier tests cancel out.
    int lines = 0;
    QDirIterator files(LogFolder(), {QStringLiteral("E1_*.log")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        // A log file that cannot be opened adds nothing, rather than failing the count.
        if (file.open(QIODevice::ReadOnly)) {
            // A line holding the needle twice still adds only 1. A final line without a trailing
            // newline is still checked.
            for (const QByteArray& line : file.readAll().split('\n')) {
                lines += line.contains(needle) ? 1 : 0;
            }
        }
    }
    return lines;
}

/// A result site of ten pages, two results a page, each page read at once but for page
/// 3, which waits until its gate opens and then fails: a slow page in flight that an
/// unstopped search would log as an error.
class TenPageSite
{
public:
    // Both handlers are registered before either server starts, and useServices runs last, so the
    // window sees both addresses only once they answer.
    TenPageSite()
    {
        m_site.Get("/s.php", [this](const httplib::Request& request, httplib::Response& response) {
            // A request without a page parameter is recorded as page 0; that is the first request
            // of a search. stopTenPageSearchMidway relies on this when it expects the sorted page
            // list to run 0, 1, 2, ... with no gap.
            const int page =
                request.has_param("page") ? std::stoi(request.get_param_value("page")) : 0;
            {
                // The handler runs on a server thread while the test reads pages() from its own
                // thread, so both take m_lock.
                const std::lock_guard<std::mutex> guard(m_lock);
                m_pages.push_back(page);
            }
            // Only page 3 blocks. It stays inside gate->wait() until the test or the destructor
            // opens the gate, and then answers 500. That is an error the window must not log once
            // the search has been stopped.
            if (page == kSlowPage) {
                gate->wait();
                response.status = 500;
                response.set_content("busy", "text/plain");
                return;
            }
            response.set_content(pageHtml(page).toStdString(), "text/html; charset=utf-8");
        });
        // The second server answers any POST to /Tongji with a plain "ok", so that request never
        // fails or delays a test.
        m_service.Post("/Tongji", [](const httplib::Request&, httplib::Response& r) {
            r.set_content("ok", "text/plain");
        });
        m_site.start();
        m_service.start();
        // The order of the two roots passed here is the same in every fixture of this file: the
        // service server first, then the result site.
        useServices(m_service.root(), m_site.root());
    }
    // The gate is opened in the destructor body, which runs before m_site and m_service are
    // destroyed. A handler still held on page 3 is therefore released before its server goes away.
    ~TenPageSite() { gate->open(); }

    static constexpr int kSlowPage = 3;
    // Held through a shared_ptr so the handler lambda and the test share one Gate. The test waits
    // for waiting() to reach 1 to know that page 3 is being held.
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();

    // Returns a copy taken under the lock, so the caller can sort it while server threads go on
    // appending.
    std::vector<int> pages() const
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        return m_pages;
    }
    QByteArray siteUrl() const { return m_site.root(); }

private:
    // Page 0 gets only the fixed header table with no result rows. Any later page gets two rows.
    // Page 2, for instance, yields 第2页结果1 and 第2页结果2, linked to /detail/2-1.html and
    // /detail/2-2.html, with sizes "2.1 MB" and "2.2 MB".
    static QString pageHtml(int page)
    {
        QString html = QStringLiteral("<html><body><table><tr><td align=\"right\" nowrap "
                                      "style=\"padding-right:10px\">找到100个资源，用时0.01秒"
                                      "</td></tr></table>\n<table style=\"width:700px;word-break:"
                                      "break-all;word-wrap:break-word\" border=\"0\" "
                                      "cellpadding=\"0\" cellspacing=\"0\">\n");
        // The page > 0 test is part of the loop condition, so page 0 leaves the loop at once.
        for (int i = 1; page > 0 && i <= 2; ++i) {
            html += QStringLiteral("<tr><td><a href=\"/detail/%1-%2.html\">第%1页结果%2</a>"
                                   "<br><span>文件大小：%1.%2 MB</span></td></tr>\n")
                        .arg(page)
                        .arg(i);
        }
        return html + QStringLiteral("</table></body></html>");
    }

    // mutable so that the const pages() can still lock it.
    mutable std::mutex m_lock;
    std::vector<int> m_pages;
    ScriptedServer m_site;
    ScriptedServer m_service;
};

/// A resource site whose two result pages are 1 MiB each of empty result cells after one
/// real result.
class FloodSite
{
public:
    FloodSite()
    {
        // A request without a page parameter gets the first page built by firstPage("20"). Every
        // later page carries one real result, named after its page number, followed by the flood
        // of empty cells.
        m_site.Get("/s.php", [](const httplib::Request& request, httplib::Response& response) {
            if (!request.has_param("page")) {
                response.set_content(zorvane::testkit::firstPage("20"), "text/html; charset=utf-8");
                return;
            }
            std::string page =
                zorvane::testkit::resultPage({{{"第" + request.get_param_value("page") + "页",
                                                "/detail/1.html", "文件大小：1 KB"}}});
            std::string cells;
            // Appends the 9-byte "<td></td>" until at least 1 << 20 = 1,048,576 bytes are there.
            // That takes 116,509 cells, 1,048,581 bytes in all, on every page request.
            while (cells.size() < (1u << 20)) {
                cells += "<td></td>";
            }
            // The cells go in before the first "</tr>", inside the row that holds the one real
            // result, so the parser must walk all of them within that row.
            page.insert(page.find("</tr>"), cells);
            response.set_content(page, "text/html; charset=utf-8");
        });
        m_service.Post("/Tongji", [](const httplib::Request&, httplib::Response& r) {
            r.set_content("ok", "text/plain");
        });
        m_site.start();
        m_service.start();
        useServices(m_service.root(), m_site.root());
    }

private:
    ScriptedServer m_site;
    ScriptedServer m_service;
};

/// Element 0 and `count` copies of `element`.
QString serviceReply(int count, const QString& element)
{
    // The first element is always the object with count 0. The loop adds count more, with each %n
    // in element replaced by the element's number, from 1. For example, serviceReply(2,
    // "{\"n\":%n}") gives [{"count":0},{"n":1},{"n":2}].
    QString reply = QStringLiteral("[{\"count\":0}");
    for (int i = 1; i <= count; ++i) {
        reply +=
            QLatin1Char(',') + QString(element).replace(QStringLiteral("%n"), QString::number(i));
    }
    return reply + QLatin1Char(']');
}

/// Peak resident memory of this process so far, in MiB.
long peakMiB()
{
    rusage usage{};
    // Linux reports ru_maxrss in kibibytes, so dividing by 1024 gives MiB. The figure is a peak
    // that never drops, so a difference of two readings counts only growth beyond the earlier high
    // mark.
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

} // namespace

// QTest runs the private slots in declaration order. Each function declared with a _data partner
// runs once for each row that partner adds.
class ResultToolsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QTest calls cleanup after every test function, and after each data row, so
    // closePopupsAndWaitForWorkers also runs between rows of the same function.
    void cleanup() { closePopupsAndWaitForWorkers(); }

    void menuOpensOnPanelsListAndKey_data();
    void menuOpensOnPanelsListAndKey();
    void sortBySizeAndByName();
    void mergeDuplicates_data();
    void mergeDuplicates();
    void sortWhileAnAddressIsFetched();
    void copyAllAddresses();
    void sendAllToDownloader();
    void marksSurviveSearchesAndRestart();
    void readOnlyMarksFileIsSaidOnce();
    void marksFileFailingMidRunIsSaidOnce();
    void keywordHistoryDropDown();
    void keywordFileThatIsNoHistory_data();
    void keywordFileThatIsNoHistory();
    void stopTenPageSearchMidway_data();
    void stopTenPageSearchMidway();
    void floodsStayBounded_data();
    void floodsStayBounded();
    void tricklingRepliesEndAtTheDeadline_data();
    void tricklingRepliesEndAtTheDeadline();
};

// ---- The menu ------------------------------------------------------------------------

const QList<ServiceResult> kThree{
    {QStringLiteral("beta.avi"), link(QStringLiteral("beta.avi"), 2048, QStringLiteral("B2")),
     2048},
    {QStringLiteral("Alpha.mkv"),
     link(QStringLiteral("Alpha.mkv"), 734003200, QStringLiteral("A1")), 734003200},
    {QStringLiteral("gamma.rar"), link(QStringLiteral("gamma.rar"), 5, QStringLiteral("C3")), 5},
};

// Five ways to open the result menu. The first four are mouse requests on a panel, a name label, a
// button and the empty viewport; the last is the keyboard menu key on the focused list.
void ResultToolsTest::menuOpensOnPanelsListAndKey_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("right click on a panel") << "panel";
    QTest::newRow("right click on a name") << "name";
    QTest::newRow("right click on a button") << "button";
    QTest::newRow("right click below the panels") << "list";
    QTest::newRow("context-menu key on the list") << "key";
}

// Every row expects the same six items, all enabled. Only the key row, whose click first selects
// the top result, expects three items for the selection in front of them.
void ResultToolsTest::menuOpensOnPanelsListAndKey()
{
    QFETCH(QString, where);
    UserFolders folders;
    const auto form = shownForm();
    fillService(*form, kThree);
    QFrame* top = panelsTopDown(*form).front();

    QMenu* menu = nullptr;
    if (where == QLatin1String("panel")) {
        // Point (300, 75) lies inside the top panel. The key row clicks the same point so that its
        // focus also lands within that panel.
        menu = openMenu(*form, top, QContextMenuEvent::Mouse, QPoint(300, 75));
    } else if (where == QLatin1String("name")) {
        menu = openMenu(*form, part<QLabel>(*top, "ItemNameShowLabel"));
    } else if (where == QLatin1String("button")) {
        menu = openMenu(*form, part<QPushButton>(*top, "ItemCopyButton"));
    } else if (where == QLatin1String("list")) {
        QWidget* viewport = form->Main_ScrollBox->viewport();
        // Five pixels above the viewport's bottom edge, below the three panels, so the request
        // reaches the list itself and not a panel.
        menu = openMenu(*form, viewport, QContextMenuEvent::Mouse,
                        QPoint(100, viewport->height() - 5));
    } else {
        // A click on the list gives it the focus; the key then opens the menu there.
        QTest::mouseClick(top, Qt::LeftButton, {}, QPoint(300, 75));
        // The keyboard request is sent to whatever has the focus after the click. The two checks
        // make sure that is a widget inside ContentPanel before the menu is opened there.
        QWidget* focus = form->focusWidget();
        QVERIFY(focus);
        QVERIFY(form->ContentPanel->isAncestorOf(focus));
        menu = openMenu(*form, focus, QContextMenuEvent::Keyboard);
    }
    QVERIFY(menu);
    QVERIFY(menu->isVisible());
    QStringList items;
    // Separators are skipped, so only real actions are compared, in menu order, and each one must
    // be enabled. QVERIFY2 reports the text of a disabled item.
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator()) {
            items << action->text();
            QVERIFY2(action->isEnabled(), qPrintable(action->text()));
        }
    }
    QStringList expected{QStringLiteral("复制全部地址"), QStringLiteral("全部发送到下载工具"),
                         QStringLiteral("下载工具设置"), QStringLiteral("按大小排序"),
                         QStringLiteral("按名称排序"),   QStringLiteral("合并重复项")};
    if (where == QLatin1String("key")) {
        // The click selected the top result: the menu acts on it first.
        expected = QStringList{QStringLiteral("复制所选地址"), QStringLiteral("发送所选到下载工具"),
                               QStringLiteral("复制名称")} +
                   expected;
    }
    QCOMPARE(items, expected);
    // Only the panel row saves a screenshot with the menu open.
    if (where == QLatin1String("panel")) {
        saveWithPopup(*form, *menu, QStringLiteral("result_tools_menu"));
    }
    menu->close();
}

// ---- Sorting and merging ---------------------------------------------------------------

void ResultToolsTest::sortBySizeAndByName()
{
    UserFolders folders;
    const auto form = shownForm();
    fillService(*form, kThree);
    // Before sorting, the panels keep the order fillService was given, that of kThree.
    QCOMPARE(namesTopDown(*form),
             (QStringList{QStringLiteral("beta.avi"), QStringLiteral("Alpha.mkv"),
                          QStringLiteral("gamma.rar")}));

    // The sizes are 734003200, 2048 and 5 bytes, so sorting by size, largest first, gives
    // Alpha.mkv, beta.avi, gamma.rar.
    choose(openMenu(*form, panelsTopDown(*form).front()), "SortBySizeAction");
    QCOMPARE(namesTopDown(*form),
             (QStringList{QStringLiteral("Alpha.mkv"), QStringLiteral("beta.avi"),
                          QStringLiteral("gamma.rar")}));
    // The sort rebuilds the panels. The count and namesUnique confirm that none was duplicated or
    // lost and that no two rebuilt widgets share a name.
    QCOMPARE(form->items().size(), std::size_t(3));
    QVERIFY(namesUnique(*form));
    QVERIFY(form->Main_ScrollBox->isVisible());
    // A panel keeps its number, its address and its size with it.
    QFrame* largest = panelsTopDown(*form).front();
    // Alpha.mkv was the second entry of kThree, so its number "2" moved with it. Its size of
    // 734003200 bytes / 1048576 is exactly 700, shown as "700.00 MB " with a trailing space.
    QCOMPARE(numberOf(*largest), QStringLiteral("2"));
    QCOMPARE(part<QLineEdit>(*largest, "ItemED2KShowEdit")->text(), kThree.at(1).ed2k);
    QCOMPARE(part<QLabel>(*largest, "ItemSizeLabel")->text(), QStringLiteral("700.00 MB "));
    saveScreenshot(*form, QStringLiteral("result_tools_sorted_by_size"));

    // With Alpha, beta and gamma, the name order is the same whether or not case is ignored,
    // because 'A' also comes before 'b' in plain code-point order. This step therefore does not
    // show which of the two the sort uses.
    choose(openMenu(*form, panelsTopDown(*form).front()), "SortByNameAction");
    QCOMPARE(namesTopDown(*form),
             (QStringList{QStringLiteral("Alpha.mkv"), QStringLiteral("beta.avi"),
                          QStringLiteral("gamma.rar")}));
    QVERIFY(namesUnique(*form));

    // The buttons of a rebuilt panel still act on their own result.
    MessageRecorder messages;
    // The clipboard is cleared first, so the polled comparison below can only pass once the click
    // has written to it.
    QGuiApplication::clipboard()->clear();
    // After the name sort, the third panel is gamma.rar, which is also kThree.at(2). Its copy
    // button must copy gamma's own address, not that of the panel that held this position before.
    QTest::mouseClick(part<QPushButton>(*panelsTopDown(*form).at(2), "ItemCopyButton"),
                      Qt::LeftButton);
    QCOMPARE(messages.texts(), QStringList{kCopied});
    // QTRY_COMPARE polls until its timeout, so a clipboard that updates a little later still
    // passes.
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), kThree.at(2).ed2k);
    saveScreenshot(*form, QStringLiteral("result_tools_sorted_by_name"));
}

void ResultToolsTest::mergeDuplicates_data()
{
    QTest::addColumn<bool>("powerful");
    QTest::addColumn<QStringList>("expectedNames");
    QTest::addColumn<QString>("message");
    // Five service results with two duplicates. 片A 重复 has another file name and a lowercase hash
    // but the same size, 100, as 片A.avi, so it merges into 片A.avi. 片B 重复 matches 片B.avi exactly.
    // 片A 另一名 differs only in size (101), so it stays. That leaves three names and a count of 2.
    QTest::newRow("service: same hash and size")
        << false
        << QStringList{QStringLiteral("片A.avi"), QStringLiteral("片B.avi"),
                       QStringLiteral("片A 另一名.avi")}
        << QStringLiteral("已合并 2 个重复项！");
    // 一 and 一 again share the detail page /d/1, although their names differ, so exactly one is
    // merged away.
    QTest::newRow("powerful: same detail page")
        << true
        // the site's order, the first of the two with the same detail page kept
        << QStringList{QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三")}
        << QStringLiteral("已合并 1 个重复项！");
}

void ResultToolsTest::mergeDuplicates()
{
    QFETCH(bool, powerful);
    QFETCH(QStringList, expectedNames);
    QFETCH(QString, message);
    UserFolders folders;
    const auto form = shownForm();
    if (powerful) {
        fillPowerful(
            *form,
            {{QStringLiteral("一"), QStringLiteral("/d/1"), QStringLiteral("文件大小：1 MB")},
             {QStringLiteral("一 again"), QStringLiteral("/d/1"), QStringLiteral("文件大小：1 MB")},
             {QStringLiteral("二"), QStringLiteral("/d/2"), QStringLiteral("文件大小：2 MB")},
             {QStringLiteral("三"), QStringLiteral("/d/3"), QStringLiteral("文件大小：3 MB")}});
    } else {
        fillService(*form, {{QStringLiteral("片A.avi"),
                             link(QStringLiteral("a.avi"), 100, QStringLiteral("AAAA")), 100},
                            {QStringLiteral("片B.avi"),
                             link(QStringLiteral("b.avi"), 100, QStringLiteral("BBBB")), 100},
                            {QStringLiteral("片A 重复.avi"),
                             link(QStringLiteral("x.avi"), 100, QStringLiteral("aaaa")), 100},
                            {QStringLiteral("片A 另一名.avi"),
                             link(QStringLiteral("a.avi"), 101, QStringLiteral("AAAA")), 101},
                            {QStringLiteral("片B 重复.avi"),
                             link(QStringLiteral("b.avi"), 100, QStringLiteral("BBBB")), 100}});
    }
    MessageRecorder messages(QStringLiteral("result_tools_merge_message"));
    choose(openMenu(*form, panelsTopDown(*form).front()), "MergeAction");
    // Exactly one message is expected, and it carries the number merged.
    QCOMPARE(messages.texts(), QStringList{message});
    QCOMPARE(namesTopDown(*form), expectedNames);
    QVERIFY(namesUnique(*form));
    saveScreenshot(*form, powerful ? QStringLiteral("result_tools_merged_powerful")
                                   : QStringLiteral("result_tools_merged_service"));

    // Nothing left to merge.
    messages.clear();
    // A second merge finds nothing to do. It reports that there are no duplicates and leaves the
    // order as it was.
    choose(openMenu(*form, panelsTopDown(*form).front()), "MergeAction");
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("没有重复项！")});
    QCOMPARE(namesTopDown(*form), expectedNames);
}

void ResultToolsTest::sortWhileAnAddressIsFetched()
{
    UserFolders folders;
    FakeBackend backend;
    const QByteArray site = backend.siteUrl();
    const QString address = link(QStringLiteral("b.mkv"), 2, QStringLiteral("BB"));
    // The gate holds b's detail page until the test opens it, so b's address fetch stays in flight
    // during the sort below.
    auto gate = std::make_shared<Gate>();
    backend.setDetailPage(
        QStringLiteral("/detail/b.html"),
        QStringLiteral("<html><body><a href=\"%1\">%1</a></body></html>").arg(address), gate);
    const auto form = shownForm();
    fillPowerful(
        *form, {{QStringLiteral("b"), site + "/detail/b.html", QStringLiteral("文件大小：2 MB")},
                {QStringLiteral("a"), site + "/detail/a.html", QStringLiteral("文件大小：1 MB")}});
    QTest::mouseClick(
        part<QPushButton>(*panelNamed(*form, QStringLiteral("b")), "ItemGetAddressButton"),
        Qt::LeftButton);
    // The test goes on only once the one detail request is held at the gate. The sort then
    // certainly happens while the fetch is pending.
    QTRY_COMPARE_WITH_TIMEOUT(gate->waiting(), 1, 20000);

    // The rebuilt panel is still fetching, and the answer finds it.
    choose(openMenu(*form, panelsTopDown(*form).front()), "SortByNameAction");
    QCOMPARE(namesTopDown(*form), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // The panel is looked up again by name because the sort replaced the widgets. Checking the
    // fetching label and the disabled copy button shows that the rebuilt panel still knows a fetch
    // is pending.
    QFrame* fetching = panelNamed(*form, QStringLiteral("b"));
    QCOMPARE(part<QPushButton>(*fetching, "ItemGetAddressButton")->text(),
             QStringLiteral("正在获取..."));
    QVERIFY(!part<QPushButton>(*fetching, "ItemCopyButton")->isEnabled());
    // Once the gate opens, the reply must reach the rebuilt panel: its address field fills, its
    // button text returns, and copying is enabled again.
    gate->open();
    QTRY_COMPARE_WITH_TIMEOUT(part<QLineEdit>(*fetching, "ItemED2KShowEdit")->text(), address,
                              20000);
    QCOMPARE(part<QPushButton>(*fetching, "ItemGetAddressButton")->text(),
             QStringLiteral("获取下载地址"));
    QVERIFY(part<QPushButton>(*fetching, "ItemCopyButton")->isEnabled());

    // The fetched address goes with the result through the next rebuild.
    choose(openMenu(*form, panelsTopDown(*form).front()), "SortBySizeAction");
    QCOMPARE(namesTopDown(*form), (QStringList{QStringLiteral("b"), QStringLiteral("a")}));
    QCOMPARE(part<QLineEdit>(*panelsTopDown(*form).front(), "ItemED2KShowEdit")->text(), address);
}

// ---- Copy and hand over all ------------------------------------------------------------

void ResultToolsTest::copyAllAddresses()
{
    UserFolders folders;
    FakeBackend backend;
    const QByteArray site = backend.siteUrl();
    const QString fetched = link(QStringLiteral("fetched.mkv"), 777, QStringLiteral("F7"));
    // Only /detail/2.html is given a page, so only 已获取 can get an address. 未获取 is never fetched
    // and stays without one.
    backend.setDetailPage(
        QStringLiteral("/detail/2.html"),
        QStringLiteral("<html><body><a href=\"%1\">%1</a></body></html>").arg(fetched));
    const auto form = shownForm();
    fillPowerful(
        *form,
        {{QStringLiteral("未获取"), site + "/detail/1.html", QStringLiteral("文件大小：1 MB")},
         {QStringLiteral("已获取"), site + "/detail/2.html", QStringLiteral("文件大小：2 MB")}});
    // Fetch the address of one of them.
    QFrame* withAddress = panelNamed(*form, QStringLiteral("已获取"));
    QTest::mouseClick(part<QPushButton>(*withAddress, "ItemGetAddressButton"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(part<QLineEdit>(*withAddress, "ItemED2KShowEdit")->text(), fetched,
                              20000);

    // Nothing copied yet: nothing marked.
    for (const QFrame* panel : form->items()) {
        QVERIFY(!looksTaken(*panel));
    }
    // Other text is placed on the clipboard first, so the copy must replace it.
    QGuiApplication::clipboard()->setText(QStringLiteral("previous contents"));
    MessageRecorder messages;
    // The menu is opened on one panel, but CopyAllAction covers the whole list. Only one panel has
    // an address, so the count is 1 and the clipboard holds just that address.
    choose(openMenu(*form, withAddress), "CopyAllAction");
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("已复制 1 个下载地址！")});
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), fetched);
    QVERIFY(looksTaken(*withAddress));
    QVERIFY(!looksTaken(*panelNamed(*form, QStringLiteral("未获取"))));
    saveScreenshot(*form, QStringLiteral("result_tools_copied_all_powerful"));

    // Service results: every address in list order, one a line; an empty one left out.
    const QList<ServiceResult> results{
        {QStringLiteral("one"), link(QStringLiteral("one"), 1, QStringLiteral("H1")), 1},
        {QStringLiteral("none"), QString(), 0},
        {QStringLiteral("two"), link(QStringLiteral("two"), 2, QStringLiteral("H2")), 2}};
    // searchService replaces the list. The marks set by the first copy are not checked here.
    searchService(*form, backend, results);
    messages.clear();
    choose(openMenu(*form, panelsTopDown(*form).front()), "CopyAllAction");
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("已复制 2 个下载地址！")});
    // The addresses are joined with '\n' in list order, with no trailing newline, and the empty
    // one is skipped. Three results thus give two lines and the message counts 2.
    QTRY_COMPARE(QGuiApplication::clipboard()->text(),
                 results.at(0).ed2k + QLatin1Char('\n') + results.at(2).ed2k);
    QVERIFY(looksTaken(*panelNamed(*form, QStringLiteral("one"))));
    QVERIFY(looksTaken(*panelNamed(*form, QStringLiteral("two"))));
    QVERIFY(!looksTaken(*panelNamed(*form, QStringLiteral("none"))));
    saveScreenshot(*form, QStringLiteral("result_tools_copied_all_service"));

    // A list without any address copies nothing and says so.
    searchService(*form, backend, {{QStringLiteral("none"), QString(), 0}});
    messages.clear();
    choose(openMenu(*form, panelsTopDown(*form).front()), "CopyAllAction");
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("没有可复制的下载地址！")});
    // When no result has an address, the clipboard is not touched. It still holds the two lines of
    // the previous copy.
    QCOMPARE(QGuiApplication::clipboard()->text(),
             results.at(0).ed2k + QLatin1Char('\n') + results.at(2).ed2k);
}

void ResultToolsTest::sendAllToDownloader()
{
    UserFolders folders;
    RecordingAgentRegistration agent;
    FakeBackend backend;
    const auto form = shownForm();
    const QList<ServiceResult> results{
        {QStringLiteral("one"), link(QStringLiteral("one"), 1, QStringLiteral("H1")), 1},
        {QStringLiteral("none"), QString(), 0},
        {QStringLiteral("two"), link(QStringLiteral("two"), 2, QStringLiteral("H2")), 2},
        {QStringLiteral("three"), link(QStringLiteral("three"), 3, QStringLiteral("H3")), 3}};
    fillService(*form, results);
    MessageRecorder messages;
    choose(openMenu(*form, panelsTopDown(*form).front()), "SendAllAction");
    // The checks below read the agent's log, so they wait until handOffsDone reports that the
    // hand-over has finished.
    QVERIFY(handOffsDone(*form));

    // Four results, one with an empty address, so three are sent.
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("已将 3 个下载地址发送到下载工具！")});
    // One agent object is created for the whole batch, and none is still alive afterwards.
    QCOMPARE(agent.log->created, 1);
    QCOMPARE(agent.log->alive, 0);
    QStringList calls;
    for (const auto& call : agent.log->calls) {
        // Each recorded call is shown as its method name, a space and its first argument, if any.
        // CommitTasks has no arguments, which is why its expected text ends in a bare space.
        calls << call.first + QLatin1Char(' ') +
                     (call.second.isEmpty() ? QString() : call.second.front().toString());
    }
    QCOMPARE(calls, (QStringList{QStringLiteral("AddTask ") + results.at(0).ed2k,
                                 QStringLiteral("AddTask ") + results.at(2).ed2k,
                                 QStringLiteral("AddTask ") + results.at(3).ed2k,
                                 QStringLiteral("CommitTasks ")}));
    // AddTask is called with eight arguments; only the first, the address, is compared above.
    QCOMPARE(agent.log->calls.front().second.size(), 8);
    QVERIFY(looksTaken(*panelNamed(*form, QStringLiteral("three"))));
    QVERIFY(!looksTaken(*panelNamed(*form, QStringLiteral("none"))));

    // A failing agent: its error is shown and nothing is marked.
    searchService(
        *form, backend,
        {{QStringLiteral("four"), link(QStringLiteral("four"), 4, QStringLiteral("H4")), 4}});
    // The failure is switched on only after the first round has passed, so only the second
    // hand-over meets it. Its error text is shown as the message, and four stays unmarked because
    // the commit did not succeed.
    agent.log->failingMethod = QStringLiteral("CommitTasks");
    messages.clear();
    choose(openMenu(*form, panelsTopDown(*form).front()), "SendAllAction");
    QVERIFY(handOffsDone(*form));
    QCOMPARE(messages.texts(), QStringList{QStringLiteral("The agent refused CommitTasks")});
    QVERIFY(!looksTaken(*panelNamed(*form, QStringLiteral("four"))));
}

// ---- Taken marks -----------------------------------------------------------------------

void ResultToolsTest::readOnlyMarksFileIsSaidOnce()
{
    UserFolders folders;
    const QString file = TakenMarks::defaultPath();
    // One mark is written first, so that the marks file exists before its permissions are
    // narrowed.
    TakenMarks(file).mark({*ParseEd2kFileId(link(QStringLiteral("old"), 1, QStringLiteral("01")))});
    // Read-only for this process, root included (the immutable attribute).
    QFile::setPermissions(file, QFileDevice::ReadOwner);
    // immutable is true only if the process runs as root and chattr succeeded. Otherwise the
    // permission change alone has to do.
    const bool immutable =
        ::geteuid() == 0 && QProcess::execute(QStringLiteral("chattr"), {"+i", file}) == 0;
    // The guard undoes chattr and restores owner write on every way out of the function, including
    // the QSKIP and any failed check.
    const auto undo = qScopeGuard([&] {
        if (immutable) {
            QProcess::execute(QStringLiteral("chattr"), {"-i", file});
        }
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    });
    // If the file still opens for writing, read-only cannot be simulated here, so the test is
    // skipped rather than giving a false pass.
    if (QFile probe(file); probe.open(QIODevice::ReadWrite)) {
        QSKIP("the marks file cannot be made read-only here");
    }
    const auto form = shownForm();
    // The notice is in the status line as soon as the window is shown.
    QCOMPARE(form->statusText(), QStringLiteral("无法保存已复制标记，本次运行结束后不再保留"));
    // The marks of this run still show.
    fillService(*form, {{QStringLiteral("new.avi"),
                         link(QStringLiteral("new.avi"), 5, QStringLiteral("AB")), 5}});
    MessageRecorder messages;
    QTest::mouseClick(
        part<QPushButton>(*panelNamed(*form, QStringLiteral("new.avi")), "ItemCopyButton"),
        Qt::LeftButton);
    // A mark made in this run shows on its panel even though it cannot be saved.
    QVERIFY(looksTaken(*panelNamed(*form, QStringLiteral("new.avi"))));
    saveScreenshot(*form, QStringLiteral("result_tools_marks_read_only"));
}

void ResultToolsTest::marksFileFailingMidRunIsSaidOnce()
{
    UserFolders folders;
    FakeBackend backend;
    const QList<ServiceResult> results{
        {QStringLiteral("before.avi"), link(QStringLiteral("before.avi"), 1, QStringLiteral("B1")),
         1},
        {QStringLiteral("after.avi"), link(QStringLiteral("after.avi"), 2, QStringLiteral("A2")),
         2},
        {QStringLiteral("later.avi"), link(QStringLiteral("later.avi"), 3, QStringLiteral("C3")),
         3}};
    const QString notice = QStringLiteral("无法保存已复制标记，本次运行结束后不再保留");
    const QByteArray logged("taken marks kept for the rest of this run only");
    const auto form = shownForm();
    fillService(*form, results);
    MessageRecorder messages;
    const auto copy = [&form](const char* name) {
        QTest::mouseClick(
            part<QPushButton>(*panelNamed(*form, QLatin1String(name)), "ItemCopyButton"),
            Qt::LeftButton);
    };
    // The first copy happens while the marks folder is intact, so no notice may appear yet.
    copy("before.avi");
    QVERIFY(form->statusText() != notice);
    // Both log counts are taken before the failure. Later checks compare against them, so earlier
    // log lines do not matter.
    const int loggedBefore = errorLogLinesWith(logged);
    const int sqliteBefore = errorLogLinesWith("SQLite error");

    // The folder of the marks replaced under the running window: every write fails from
    // now on, as with a file removed or a disk gone.
    const QString folder = QFileInfo(TakenMarks::defaultPath()).absolutePath();
    QVERIFY(QDir().rename(folder, folder + QStringLiteral(".old")));
    QVERIFY(QDir().mkdir(folder));
    // The first write after the swap fails. The copy must still mark the panel, set the notice
    // once, and add exactly one line of each kind to the error log.
    copy("after.avi");
    QCOMPARE(form->statusText(), notice);
    QVERIFY(looksTaken(*panelNamed(*form, QStringLiteral("after.avi"))));
    QCOMPARE(errorLogLinesWith(logged), loggedBefore + 1);
    QCOMPARE(errorLogLinesWith("SQLite error"), sqliteBefore + 1); // what SQLite said of it
    saveScreenshot(*form, QStringLiteral("result_tools_marks_failing_notice"));

    // A later search: the marks made before and at the failure still count, and the next
    // mark goes to memory without another notice.
    searchService(*form, backend, results);
    QCOMPARE(form->items().size(), std::size_t(3));
    const QString searched = form->statusText();
    // The new search sets its own status, replacing the notice.
    QVERIFY(searched != notice);
    QVERIFY(looksTaken(*panelNamed(*form, QStringLiteral("before.avi"))));
    QVERIFY(looksTaken(*panelNamed(*form, QStringLiteral("after.avi"))));
    QVERIFY(!looksTaken(*panelNamed(*form, QStringLiteral("later.avi"))));
    // Copying again while writes still fail must neither bring the notice back nor add another log
    // line.
    copy("later.avi");
    QVERIFY(looksTaken(*panelNamed(*form, QStringLiteral("later.avi"))));
    QCOMPARE(form->statusText(), searched);
    QCOMPARE(errorLogLinesWith(logged), loggedBefore + 1);
    // Each of the three clicks raised only the copied message. The failure appears in the status
    // line and the log, never as a message.
    QCOMPARE(messages.texts(), QStringList(3, kCopied));
    saveScreenshot(*form, QStringLiteral("result_tools_marks_failing_mid_run"));
}

void ResultToolsTest::marksSurviveSearchesAndRestart()
{
    UserFolders folders;
    RecordingAgentRegistration agent;
    FakeBackend backend;
    const QList<ServiceResult> results{
        {QStringLiteral("copied.avi"),
         link(QStringLiteral("copied.avi"), 10, QStringLiteral("C0FFEE")), 10},
        {QStringLiteral("handed.avi"),
         link(QStringLiteral("handed.avi"), 20, QStringLiteral("BEEF")), 20},
        {QStringLiteral("untouched.avi"),
         link(QStringLiteral("untouched.avi"), 30, QStringLiteral("D00D")), 30}};
    {
        // The first window lives only inside this block. It is gone before the existence of the
        // marks file is checked and before the restarted window is shown.
        const auto form = shownForm();
        fillService(*form, results);
        MessageRecorder messages;
        QTest::mouseClick(
            part<QPushButton>(*panelNamed(*form, QStringLiteral("copied.avi")), "ItemCopyButton"),
            Qt::LeftButton);
        // The handed.avi result is handed to the agent through its own button. The two recorded
        // calls show that it went out.
        QTest::mouseClick(part<QPushButton>(*panelNamed(*form, QStringLiteral("handed.avi")),
                                            "ItemThunderButton"),
                          Qt::LeftButton);
        QVERIFY(handOffsDone(*form));
        QCOMPARE(agent.log->calls.size(), 2);
        QVERIFY(looksTaken(*panelNamed(*form, QStringLiteral("copied.avi"))));
        QVERIFY(looksTaken(*panelNamed(*form, QStringLiteral("handed.avi"))));
        QVERIFY(!looksTaken(*panelNamed(*form, QStringLiteral("untouched.avi"))));

        // The dimmer colour of a taken name.
        const QColor taken =
            part<QLabel>(*panelNamed(*form, QStringLiteral("copied.avi")), "ItemNameShowLabel")
                ->palette()
                .color(QPalette::WindowText);
        const QColor plain =
            part<QLabel>(*panelNamed(*form, QStringLiteral("untouched.avi")), "ItemNameShowLabel")
                ->palette()
                .color(QPalette::WindowText);
        QVERIFY(taken.value() < plain.value());

        // A later search: the same file under another name is marked from the start.
        searchService(*form, backend,
                      {{QStringLiteral("renamed copy.avi"),
                        link(QStringLiteral("renamed.avi"), 10, QStringLiteral("c0ffee")), 10},
                       results.at(2)});
        QVERIFY(looksTaken(*panelNamed(*form, QStringLiteral("renamed copy.avi"))));
        QVERIFY(!looksTaken(*panelNamed(*form, QStringLiteral("untouched.avi"))));
    }
    // The marks are stored in a file under the user's data folder. It must exist once the first
    // window has closed.
    QVERIFY(QFile::exists(folders.path(QStringLiteral("data/zorvane/taken.sqlite3"))));

    // A restart with the same folders.
    const auto restarted = shownForm();
    fillService(*restarted, results);
    QVERIFY(looksTaken(*panelNamed(*restarted, QStringLiteral("copied.avi"))));
    QVERIFY(looksTaken(*panelNamed(*restarted, QStringLiteral("handed.avi"))));
    QVERIFY(!looksTaken(*panelNamed(*restarted, QStringLiteral("untouched.avi"))));
    saveScreenshot(*restarted, QStringLiteral("result_tools_marks_after_restart"));

    // Another user's folders know nothing of them.
    UserFolders other;
    const auto stranger = shownForm();
    fillService(*stranger, results);
    QVERIFY(!looksTaken(*panelNamed(*stranger, QStringLiteral("copied.avi"))));
}

// ---- Keyword history -------------------------------------------------------------------

void ResultToolsTest::keywordHistoryDropDown()
{
    UserFolders folders;
    FakeBackend backend;
    // The search reply is "[{}]", so every search in this test completes without results.
    backend.setSearchReply(QStringLiteral("[{}]"));
    {
        const auto form = shownForm();
        MessageRecorder messages;
        // A search counts as finished once Lucky_Button is enabled again. Each search waits for
        // that before the next one starts.
        const auto search = [&](const QString& keywords, int mode) {
            form->MainRadioGroup->setItemIndex(mode);
            form->Search_Edit->setText(keywords);
            QTest::mouseClick(form->Search_Button, Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(form->Lucky_Button->isEnabled(), 20000);
        };
        search(QStringLiteral("alpha"), 0);
        // Spaces at both ends are trimmed, but the inner space is kept, so the stored keyword is
        // "电影 2024".
        search(QStringLiteral("  电影 2024 "), 0);
        // Keywords from mode 1 are stored as well. "Alpha Beta" stays separate from "alpha".
        search(QStringLiteral("Alpha Beta"), 1);
        // Repeating "alpha" does not add a second entry; it moves the existing one to the front.
        // Newest first, the searches alpha, 电影 2024, Alpha Beta, alpha therefore give the list
        // alpha, Alpha Beta, 电影 2024.
        search(QStringLiteral("alpha"), 0);
        // Try your luck adds nothing, whatever the box holds.
        form->MainRadioGroup->setItemIndex(0);
        form->Search_Edit->setText(QStringLiteral("lucky words"));
        QTest::mouseClick(form->Lucky_Button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(form->Lucky_Button->isEnabled(), 20000);
        QCOMPARE(form->keywordHistory(),
                 (QStringList{QStringLiteral("alpha"), QStringLiteral("Alpha Beta"),
                              QStringLiteral("电影 2024")}));
    }

    // After a restart: typing shows the earlier keywords that contain the text.
    const auto form = activeForm();
    QCOMPARE(form->keywordHistory(),
             (QStringList{QStringLiteral("alpha"), QStringLiteral("Alpha Beta"),
                          QStringLiteral("电影 2024")}));
    // The number of searches sent so far is noted here. Choosing from the drop-down must not add
    // one.
    const int searchesBefore = backend.searchKeywords().size();
    form->Search_Edit->clear();
    form->Search_Edit->setFocus();
    // Typing "al" offers alpha and also "Alpha Beta", whose "Al" differs in case. The match
    // therefore ignores case, and the history order is kept.
    QTest::keyClicks(form->Search_Edit, QStringLiteral("al"));
    QAbstractItemView* popup = form->Search_Edit->completer()->popup();
    QTRY_VERIFY(popup->isVisible());
    QStringList offered;
    for (int row = 0; row < popup->model()->rowCount(); ++row) {
        offered << popup->model()->index(row, 0).data().toString();
    }
    QCOMPARE(offered, (QStringList{QStringLiteral("alpha"), QStringLiteral("Alpha Beta")}));
    saveWithPopup(*form, *popup, QStringLiteral("result_tools_keyword_history"));

    // Choosing one fills the box and starts nothing.
    const QModelIndex second = popup->model()->index(1, 0);
    const QPoint at = popup->visualRect(second).center();
    // The pointer is moved over the row before clicking, so the popup has that row under it when
    // the click arrives.
    QTest::mouseMove(popup->viewport(), at);
    QTest::mouseClick(popup->viewport(), Qt::LeftButton, {}, at);
    QTRY_VERIFY(!popup->isVisible());
    QCOMPARE(form->Search_Edit->text(), QStringLiteral("Alpha Beta"));
    QCOMPARE(backend.searchKeywords().size(), searchesBefore);
    QVERIFY(form->Search_Button->isEnabled());

    // Chinese keywords are matched too.
    form->Search_Edit->clear();
    // "2024" lies inside "电影 2024", not at its start, so a match anywhere in the keyword counts.
    QTest::keyClicks(form->Search_Edit, QStringLiteral("2024"));
    QTRY_VERIFY(popup->isVisible());
    QCOMPARE(popup->model()->rowCount(), 1);
    QCOMPARE(popup->model()->index(0, 0).data().toString(), QStringLiteral("电影 2024"));
    // Esc closes the drop-down.
    QTest::keyClick(form.get(), Qt::Key_Escape);
    QVERIFY(!popup->isVisible());
}

void ResultToolsTest::keywordFileThatIsNoHistory_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a FIFO") << "fifo";
    QTest::newRow("a damaged file") << "damaged";
    QTest::newRow("an oversized file") << "oversized";
}

void ResultToolsTest::keywordFileThatIsNoHistory()
{
    QFETCH(QString, kind);
    UserFolders folders;
    FakeBackend backend;
    backend.setSearchReply(QStringLiteral("[{}]"));
    const QString file = KeywordHistory::defaultPath();
    QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
    // The oversized content is a well-formed array padded to over 2 MiB with spaces, so it can
    // only be refused for its size. The damaged content is a list cut off mid-string.
    const QByteArray damaged = kind == QLatin1String("oversized")
                                   ? "[\"a\"" + QByteArray(2 * 1024 * 1024, ' ') + "]"
                                   : QByteArray("[\"half a list");
    if (kind == QLatin1String("fifo")) {
        // A FIFO with mode 0600 takes the place of the history file. Opening it for reading would
        // block until some writer appears.
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    } else {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(damaged);
    }
    // The window opens (a FIFO read at start would hold it for ever) and searches.
    const auto form = shownForm();
    MessageRecorder messages;
    form->Search_Edit->setText(QStringLiteral("新词"));
    QTest::mouseClick(form->Search_Button, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(form->Lucky_Button->isEnabled(), 20000);
    // For the FIFO row the search only has to finish. The path must still be a FIFO afterwards,
    // and the test ends there.
    if (kind == QLatin1String("fifo")) {
        struct stat status
        {};
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &status), 0);
        QVERIFY(S_ISFIFO(status.st_mode)); // neither read nor replaced
        return;
    }
    // The damaged file is kept aside whole; the history starts again beside it.
    QFile aside(file + QStringLiteral(".bad"));
    QVERIFY(aside.open(QIODevice::ReadOnly));
    QCOMPARE(aside.readAll(), damaged);
    QCOMPARE(KeywordHistory(file).keywords(), QStringList{QStringLiteral("新词")});
}

// ---- Stopping a powerful search --------------------------------------------------------

void ResultToolsTest::stopTenPageSearchMidway_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Esc in the keyword box") << "esc-edit";
    QTest::newRow("Esc on the window") << "esc-window";
    QTest::newRow("menu item") << "menu";
}

void ResultToolsTest::stopTenPageSearchMidway()
{
    QFETCH(QString, how);
    UserFolders folders;
    TenPageSite site;
    const QByteArray sitePort = site.siteUrl().mid(site.siteUrl().lastIndexOf(':'));
    const int logged = errorLogLinesWith(sitePort);
    const auto form = activeForm();
    // Mode 1 selects the powerful search, which reads the result site page by page.
    form->MainRadioGroup->setItemIndex(1);
    form->Search_Edit->setText(QStringLiteral("十页"));
    MessageRecorder messages;
    QTest::mouseClick(form->Search_Button, Qt::LeftButton);

    // Pages 1 and 2 are read; page 3 hangs (pages 4 and 5 are in flight beside it).
    QTRY_COMPARE_WITH_TIMEOUT(site.gate->waiting(), 1, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(form->statusText(), QStringLiteral("正在搜索（第 3/10 页）"), 20000);
    QVERIFY(form->powerSearchRunning());
    QVERIFY(form->Main_ScrollBox->isVisible()); // the results so far are in view
    QCOMPARE(form->Search_Button->text(), QStringLiteral("停止"));
    // Four panels: two results each from pages 1 and 2. The page 0 request adds none.
    QCOMPARE(form->items().size(), std::size_t(4));
    if (how == QLatin1String("esc-edit")) {
        saveScreenshot(*form, QStringLiteral("result_tools_progress_page_3_of_10"));
    }

    if (how == QLatin1String("menu")) {
        // While the search runs its results so far are in view with their tools, and the
        // stop is offered.
        QMenu* menu =
            openMenu(*form, form->ContentPanel, QContextMenuEvent::Mouse, QPoint(200, 100));
        QVERIFY(menu);
        QVERIFY(menuItem(*menu, "CopyAllAction")->isEnabled());
        QVERIFY(menuItem(*menu, "SortBySizeAction")->isEnabled());
        QCOMPARE(menuItem(*menu, "StopAction")->text(), QStringLiteral("停止搜索"));
        saveWithPopup(*form, *menu, QStringLiteral("result_tools_menu_while_searching"));
        choose(menu, "StopAction");
    } else if (how == QLatin1String("esc-edit")) {
        form->Search_Edit->setFocus();
        QTest::keyClick(form->Search_Edit, Qt::Key_Escape);
    } else {
        QTest::keyClick(form.get(), Qt::Key_Escape);
    }

    // Shown at once as at a normal end, but said to be stopped.
    QCOMPARE(form->statusText(), QStringLiteral("已停止"));
    QVERIFY(!form->powerSearchRunning());
    QVERIFY(form->Main_ScrollBox->isVisible());
    QVERIFY(form->Search_Button->isEnabled());
    QVERIFY(form->Lucky_Button->isEnabled());
    QCOMPARE(namesTopDown(*form),
             (QStringList{QStringLiteral("第1页结果1"), QStringLiteral("第1页结果2"),
                          QStringLiteral("第2页结果1"), QStringLiteral("第2页结果2")}));
    QCoreApplication::processEvents(); // the layout settles as it would before painting
    saveScreenshot(*form, QStringLiteral("result_tools_stopped_") + how);

    // The pages in flight were dropped; the worker ends quietly and asks for nothing more.
    site.gate->open();
    waitForWorkers();
    // Up to three pages were in flight: 3, and 4 and 5 when they had gone out by the stop.
    std::vector<int> pages = site.pages();
    std::sort(pages.begin(), pages.end());
    // Page 0 and pages 1 to 3 were certainly asked for; 4 and 5 only if they had gone out before
    // the stop. So 4 to 6 requests, and in sorted order they must be exactly 0, 1, ... with no gap
    // and nothing past page 5.
    QVERIFY2(pages.size() >= 4 && pages.size() <= 6, qPrintable(QString::number(pages.size())));
    for (std::size_t i = 0; i < pages.size(); ++i) {
        QCOMPARE(pages[i], static_cast<int>(i));
    }
    QCOMPARE(form->items().size(), std::size_t(4));
    QCOMPARE(form->statusText(), QStringLiteral("已停止"));
    QCOMPARE(messages.texts(), QStringList{kPowerNotice});
    // No error line mentioning the site's port was added, so the late 500 for page 3 was not
    // logged.
    QCOMPARE(errorLogLinesWith(sitePort), logged);

    // Esc with no search running changes nothing.
    QTest::keyClick(form.get(), Qt::Key_Escape);
    QCOMPARE(form->statusText(), QStringLiteral("已停止"));
}

// ---- Floods --------------------------------------------------------------------------

void ResultToolsTest::floodsStayBounded_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("panels");
    QTest::addColumn<bool>("failed");
    // The flood site's pages are padded with empty cells and are expected to give 100 panels.
    QTest::newRow("result pages of empty cells") << "pages" << 100 << false;
    // 20,000 elements that are not objects give no panels and a failure.
    QTest::newRow("a reply of 20,000 non-objects") << "junk" << 0 << true;
    // 1,500 well-formed resources are expected to show as 1,000 panels.
    QTest::newRow("a reply of 1,500 resources") << "many" << 1000 << false;
}

void ResultToolsTest::floodsStayBounded()
{
    QFETCH(QString, kind);
    QFETCH(int, panels);
    QFETCH(bool, failed);
    UserFolders folders;
    // Only one of the two is built per row: the flood site for "pages", the fake backend
    // otherwise. Both are released when the function returns.
    std::optional<FloodSite> site;
    std::optional<FakeBackend> backend;
    if (kind == QLatin1String("pages")) {
        site.emplace();
    } else {
        backend.emplace();
        // For "junk" the reply is [{"count":0},0,0,...] with 20,000 zeros. For "many" it holds
        // 1,500 objects named r1 to r1500, each with a one-byte size.
        backend->setSearchReply(
            kind == QLatin1String("junk")
                ? serviceReply(20000, QStringLiteral("0"))
                : serviceReply(1500,
                               QStringLiteral("{\"DIT_NAME\":\"r%n\",\"DIT_ED2K\":"
                                              "\"ed2k://|file|r%n|1|A|/\",\"DIT_SIZE\":\"1\"}")));
    }
    // Taken before the window exists, so the growth below includes the window and everything the
    // search adds.
    const long before = peakMiB();
    const auto form = activeForm();
    MessageRecorder messages;
    form->MainRadioGroup->setItemIndex(kind == QLatin1String("pages") ? 1 : 0);
    form->Search_Edit->setText(QStringLiteral("洪水"));
    QTest::mouseClick(form->Search_Button, Qt::LeftButton);
    // Waits up to 60 s, until the search has ended and no powerful search is still running.
    QTRY_VERIFY_WITH_TIMEOUT(form->Lucky_Button->isEnabled() && !form->powerSearchRunning(), 60000);
    waitForWorkers();

    QCOMPARE(form->items().size(), std::size_t(panels));
    const QStringList told = messages.texts();
    // A flood must never be reported as nothing found.
    QVERIFY(!told.contains(QStringLiteral("没有搜索到资源！")));
    // A failed row must have raised at least one message, and its last message must also be the
    // status text. Other rows must mention the panel count in the status line, e.g. "100".
    if (failed) {
        QVERIFY2(!told.isEmpty() && told.back() == form->statusText(),
                 qPrintable(told.join(QLatin1Char('|')) + QLatin1Char('/') + form->statusText()));
    } else {
        QVERIFY2(form->statusText().contains(QString::number(panels)),
                 qPrintable(form->statusText()));
    }
    saveScreenshot(*form, QStringLiteral("flood_") + kind);
    const long grown = peakMiB() - before;
    qInfo("%s: %d panels, peak memory grew by %ld MiB", qPrintable(kind), panels, grown);
    // The peak memory limit applies only to the two flood rows, not to the row with 1,000 real
    // panels.
    if (kind != QLatin1String("many")) { // a thousand real panels cost what they cost
        QVERIFY2(grown < 100, qPrintable(QString::number(grown)));
    }
}

// ---- The total deadline --------------------------------------------------------------

void ResultToolsTest::tricklingRepliesEndAtTheDeadline_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("told");
    QTest::newRow("normal search") << 0 << QStringLiteral("无法连接搜索服务，请稍后再试！");
    QTest::newRow("powerful search") << 1 << QStringLiteral("无法连接资源网站，请稍后再试！");
}

void ResultToolsTest::tricklingRepliesEndAtTheDeadline()
{
    QFETCH(int, mode);
    QFETCH(QString, told);
    UserFolders folders;
    // Every reply comes a byte every 50 ms, never stalled; the deadline is shortened to
    // 800 ms for the test (60 s otherwise).
    ScriptedServer server;
    const auto trickle = [](const httplib::Request&, httplib::Response& res) {
        // Each reply is 400 bytes, sent one byte every 50 ms, about 20 s in all. The gap between
        // bytes stays at 50 ms, so only a limit on the whole reply, not an idle timeout, can end
        // it within 800 ms.
        res.set_content_provider(400, "text/plain", [](size_t, size_t, httplib::DataSink& sink) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return sink.write("x", 1);
        });
    };
    // The search service and the result site are the same server, and both search requests
    // trickle, so each mode meets the same slow reply.
    server.Post("/PellowinSearch", trickle);
    server.Get("/s.php", trickle);
    server.Post("/Tongji", [](const httplib::Request&, httplib::Response& r) {
        r.set_content("ok", "text/plain");
    });
    server.start();
    useServices(server.root(), server.root());
    // Set before the window is created and cleared once the search and its workers have finished.
    qputenv("ZORVANE_REQUEST_DEADLINE_MS", "800");
    const auto form = activeForm();
    MessageRecorder messages;
    form->MainRadioGroup->setItemIndex(mode);
    form->Search_Edit->setText(QStringLiteral("慢"));
    QTest::mouseClick(form->Search_Button, Qt::LeftButton);
    // The search must end by itself. The 20 s wait is about what one trickling reply would take in
    // full.
    QTRY_VERIFY_WITH_TIMEOUT(form->Lucky_Button->isEnabled() && !form->powerSearchRunning(), 20000);
    waitForWorkers();
    qunsetenv("ZORVANE_REQUEST_DEADLINE_MS");

    // Told as a failure to reach the service or the site, never as nothing found.
    QCOMPARE(form->statusText(), told);
    QVERIFY(messages.texts().contains(told));
    QVERIFY(!messages.texts().contains(QStringLiteral("没有搜索到资源！")));
    QVERIFY(form->items().empty());
    saveScreenshot(*form, QStringLiteral("deadline_mode_") + QString::number(mode));
}

int main(int argc, char** argv)
{
    // The application object is built before the test object, so it exists before any widget is
    // created, and it outlives all the test functions run by qExec.
    zorvane::platform::Application app(argc, argv);
    ResultToolsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ResultToolsTest.moc"
