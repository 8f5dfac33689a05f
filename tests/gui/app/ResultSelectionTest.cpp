// SPDX-License-Identifier: GPL-3.0-or-later
// The result list used as a list, on the real widgets with real key and mouse events:
// selecting with clicks, Ctrl+click, Shift+click and Ctrl+A; the selected and current
// results framed; the arrow, page, Home and End keys moving the current result into view;
// Tab walking the panels from the top down; Ctrl+C copying the selected addresses; Enter
// and a double-click handing them to the download tool; the context-menu key opening the
// menu at the current result, and the menu's items for the selection.

#include <algorithm>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QUrl>

#include "AppTestSupport.h"
#include "ListTestSupport.h"
#include "gui/app/ItemAddressEdit.h"
#include "gui/app/MainForm.h"
#include "gui/platform/Application.h"

namespace {

/// `count` service results "资源 01" … with distinct addresses and sizes.
QList<ServiceResult> numbered(int count)
{
    // Each result i gets a two-digit zero-padded name, so 3 becomes "资源 03.mkv" and names sort the
    // same way as numbers. Its size is i million bytes, so sizes rise strictly with i.
    QList<ServiceResult> results;
    for (int i = 1; i <= count; ++i) {
        const QString name = QStringLiteral("资源 %1.mkv").arg(i, 2, 10, QLatin1Char('0'));
        const qint64 size = 1000000LL * i;
        // The hash argument is i in hex, right-aligned to 32 characters and padded with 'a'. For i
        // = 11 that is 31 'a's followed by "b", so every address differs.
        results.append(
            {name, link(name, size, QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('a'))), size});
    }
    return results;
}

// Returns nullptr when no child has this object name. Tests send keys here because a click on a
// panel gives this widget the focus.
QWidget* listOf(const TMainForm& form)
{
    return form.findChild<QWidget*>(QStringLiteral("Main_ScrollBoxContent"));
}

/// A spot of the panel outside every control of it.
constexpr QPoint kPanelSpot(5, 50);

// Clicks at kPanelSpot so that no address box or button takes the click. With no modifiers it is a
// plain click.
void click(QFrame* panel, Qt::KeyboardModifiers modifiers = {})
{
    QTest::mouseClick(panel, Qt::LeftButton, modifiers, kPanelSpot);
}

/// The panels' positions in the list (0 at the top) of the selected ones.
QList<int> selectedRows(const TMainForm& form)
{
    // The rows follow the order of selectedPanels(), not the order of the panels on screen. A
    // selected panel missing from the top-down list would map to the panel count.
    const std::vector<QFrame*> panels = panelsTopDown(form);
    QList<int> rows;
    for (QFrame* panel : form.selectedPanels()) {
        rows << static_cast<int>(std::find(panels.begin(), panels.end(), panel) - panels.begin());
    }
    return rows;
}

// Returns -1 both when there is no current panel and when the current panel is not among the
// listed panels.
int currentRow(const TMainForm& form)
{
    const std::vector<QFrame*> panels = panelsTopDown(form);
    const auto found = std::find(panels.begin(), panels.end(), form.currentPanel());
    return found == panels.end() ? -1 : static_cast<int>(found - panels.begin());
}

/// True when the whole of `panel` is inside the list's view.
bool inView(const TMainForm& form, const QWidget* panel)
{
    // Maps the panel's top-left corner into viewport coordinates. contains() then needs the whole
    // rectangle inside, so a panel that is only partly scrolled into view counts as out of view.
    const QWidget* viewport = form.Main_ScrollBox->viewport();
    const QRect area(panel->mapTo(viewport, QPoint()), panel->size());
    return viewport->rect().contains(area);
}

/// Opens what QDesktopServices would hand to the browser into a list instead.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    // QDesktopServices::openUrl calls the slot named "open" on this object for both web schemes.
    // The name must match an invokable slot.
    UrlCatcher()
    {
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
    }
    // Removes both handlers so that later tests open URLs in the normal way again.
    ~UrlCatcher() override
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }

    // URLs in the order they were opened. Tests check both the count and each address.
    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl& url) { opened << url; }
};

} // namespace

class ResultSelectionTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs this after every test function, so a menu or box left open does not leak into
    // the next test.
    void cleanup() { closePopupsAndWaitForWorkers(); }

    void clicksSelect();
    void selectionIsFramedAndReadable();
    void keysMoveTheCurrentResultIntoView_data();
    void keysMoveTheCurrentResultIntoView();
    void shiftKeysExtendTheSelection();
    void tabWalksThePanelsTopDown();
    void ctrlCCopiesTheSelectedAddresses();
    void enterAndDoubleClickSendTheSelection();
    void sendingManyAsksFirst_data();
    void sendingManyAsksFirst();
    void menuKeyOpensTheMenuAtTheCurrentResult();
    void menuActsOnTheSelection();
    void detailPagesThatCannotOpenAreTold();
    void selectionSurvivesSortingAndMerging();
};

void ResultSelectionTest::clicksSelect()
{
    UserFolders folders;
    FakeBackend backend;
    const auto form = activeForm();
    fillService(*form, numbered(6));
    const std::vector<QFrame*> panels = panelsTopDown(*form);
    QVERIFY(form->selectedPanels().empty());

    // A plain click selects only that panel, makes it current and sets it as the anchor.
    click(panels[1]);
    QCOMPARE(selectedRows(*form), (QList<int>{1}));
    QCOMPARE(currentRow(*form), 1);
    QVERIFY(listOf(*form)->hasFocus()); // the keys now reach the list

    click(panels[3], Qt::ControlModifier);
    QCOMPARE(selectedRows(*form), (QList<int>{1, 3}));
    // The anchor is row 3, so Shift+click replaces the selection with the range from 3 to 4.
    click(panels[4], Qt::ShiftModifier); // from the anchor, the Ctrl+clicked one
    QCOMPARE(selectedRows(*form), (QList<int>{3, 4}));
    QCOMPARE(currentRow(*form), 4);
    // Ctrl+click toggles row 3 off but still makes it the anchor. That is why the Shift+click on
    // row 0 below selects rows 0 through 3.
    click(panels[3], Qt::ControlModifier);
    QCOMPARE(selectedRows(*form), (QList<int>{4}));
    click(panels[0], Qt::ShiftModifier);
    QCOMPARE(selectedRows(*form), (QList<int>{0, 1, 2, 3}));

    QTest::keyClick(listOf(*form), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(selectedRows(*form), (QList<int>{0, 1, 2, 3, 4, 5}));

    // A click on a name label selects its result too; a click beside every result selects
    // nothing.
    QTest::mouseClick(part<QLabel>(*panels[2], "ItemNameShowLabel"), Qt::LeftButton);
    // A plain click on a label replaces the Ctrl+A selection with that one result.
    QCOMPARE(selectedRows(*form), (QList<int>{2}));

    // A new search forgets the selection.
    searchService(*form, backend, numbered(2));
    // A new search clears both the selection and the current panel.
    QVERIFY(form->selectedPanels().empty());
    QCOMPARE(form->currentPanel(), nullptr);

    // A click beside every result (below the two) selects nothing.
    click(panelsTopDown(*form)[0]);
    QCOMPARE(selectedRows(*form), (QList<int>{0}));
    QWidget* viewport = form->Main_ScrollBox->viewport();
    // The point is 5 pixels above the viewport's bottom edge, in viewport coordinates. mapFrom
    // turns it into coordinates of the list widget, which may be taller than the view or shifted
    // within it.
    QTest::mouseClick(listOf(*form), Qt::LeftButton, {},
                      listOf(*form)->mapFrom(viewport, QPoint(100, viewport->height() - 5)));
    QVERIFY(form->selectedPanels().empty());
}

void ResultSelectionTest::selectionIsFramedAndReadable()
{
    UserFolders folders;
    const auto form = activeForm();
    fillService(*form, numbered(4));
    const std::vector<QFrame*> panels = panelsTopDown(*form);
    // Grabbed before any selection, to compare against once panel 1 is selected.
    const QImage before = panels[1]->grab().toImage();
    click(panels[0]);
    click(panels[1], Qt::ControlModifier);                             // selected and current
    // Ctrl+Down moves only the current mark, from row 1 to row 2. Row 1 stays selected but is no
    // longer current.
    QTest::keyClick(listOf(*form), Qt::Key_Down, Qt::ControlModifier); // current only: 2

    QCOMPARE(panels[0]->property("selected").toBool(), true);
    QCOMPARE(panels[0]->property("current").toBool(), false);
    QCOMPARE(panels[2]->property("selected").toBool(), false);
    QCOMPARE(panels[2]->property("current").toBool(), true);
    // The selected look is painted: its background differs from a plain panel's.
    QVERIFY(panels[1]->grab().toImage() != before);
    // The pixel at kPanelSpot is plain background, so it shows the selected fill rather than a
    // control. Row 3 is never touched.
    const QColor plain = panels[3]->grab().toImage().pixelColor(kPanelSpot);
    const QColor selected = panels[0]->grab().toImage().pixelColor(kPanelSpot);
    // On failure, both colour names are printed.
    QVERIFY2(plain != selected, qPrintable(plain.name() + QLatin1Char(' ') + selected.name()));
    // A screen reader hears which results are selected.
    QCOMPARE(panels[0]->accessibleDescription(), QStringLiteral("已选中"));
    QVERIFY(panels[3]->accessibleDescription().isEmpty());
    saveScreenshot(*form, QStringLiteral("result_selection_framed"));
}

void ResultSelectionTest::keysMoveTheCurrentResultIntoView_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("from");
    // The page rows are worked out during the test, because the page size depends on the viewport
    // height at run time.
    QTest::addColumn<int>("to"); // -1: a page from `from`
    QTest::newRow("Down") << int(Qt::Key_Down) << 3 << 4;
    QTest::newRow("Up") << int(Qt::Key_Up) << 3 << 2;
    QTest::newRow("End") << int(Qt::Key_End) << 0 << 29;
    QTest::newRow("Home") << int(Qt::Key_Home) << 29 << 0;
    QTest::newRow("Page Down") << int(Qt::Key_PageDown) << 0 << -1;
    QTest::newRow("Page Up") << int(Qt::Key_PageUp) << 29 << -1;
    QTest::newRow("Down at the bottom") << int(Qt::Key_Down) << 29 << 29;
}

void ResultSelectionTest::keysMoveTheCurrentResultIntoView()
{
    QFETCH(int, key);
    QFETCH(int, from);
    QFETCH(int, to);
    UserFolders folders;
    const auto form = activeForm();
    fillService(*form, numbered(30));
    const std::vector<QFrame*> panels = panelsTopDown(*form);
    // Scrolls the starting panel into view with zero margins, so the click below lands on it.
    form->Main_ScrollBox->ensureWidgetVisible(panels[from], 0, 0);
    settleLayout();
    click(panels[from]);
    QCOMPARE(currentRow(*form), from);

    QTest::keyClick(listOf(*form), Qt::Key(key));
    // Rows per page is the viewport height divided by the panel height, rounded down. A viewport
    // four panels high gives 4, so Page Down from row 0 expects row 4.
    const int page = form->Main_ScrollBox->viewport()->height() / kResultPanelHeight;
    QVERIFY(page >= 1);
    if (to < 0) {
        to = key == Qt::Key_PageDown ? from + page : from - page;
    }
    QCOMPARE(currentRow(*form), to);
    QCOMPARE(selectedRows(*form), (QList<int>{to})); // a plain key selects where it lands
    // The vector needs an unsigned index. By this point `to` is never negative.
    QVERIFY(inView(*form, panels[static_cast<std::size_t>(to)]));
    if (key == Qt::Key_End) {
        // End scrolls all the way to the bottom, not just far enough to show the last row.
        QCOMPARE(form->Main_ScrollBar->value(), form->Main_ScrollBar->maximum());
        saveScreenshot(*form, QStringLiteral("result_selection_end_key"));
    } else if (key == Qt::Key_Home) {
        QCOMPARE(form->Main_ScrollBar->value(), 0);
    }
}

void ResultSelectionTest::shiftKeysExtendTheSelection()
{
    UserFolders folders;
    const auto form = activeForm();
    fillService(*form, numbered(8));
    const std::vector<QFrame*> panels = panelsTopDown(*form);
    click(panels[2]);
    QWidget* list = listOf(*form);
    // The anchor stays at row 2, set by the click. Two Shift+Down presses select rows 2 to 4.
    QTest::keyClick(list, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(list, Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(selectedRows(*form), (QList<int>{2, 3, 4}));
    // Shift+Home selects from the anchor at row 2 up to row 0, not from the current row 4.
    QTest::keyClick(list, Qt::Key_Home, Qt::ShiftModifier);
    QCOMPARE(selectedRows(*form), (QList<int>{0, 1, 2}));
    // Ctrl moves without selecting; Ctrl+Space adds the current result.
    QTest::keyClick(list, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(selectedRows(*form), (QList<int>{0, 1, 2}));
    QCOMPARE(currentRow(*form), 7);
    // Ctrl+Space adds the current row to the selection without dropping the others.
    QTest::keyClick(list, Qt::Key_Space, Qt::ControlModifier);
    QCOMPARE(selectedRows(*form), (QList<int>{0, 1, 2, 7}));
}

void ResultSelectionTest::tabWalksThePanelsTopDown()
{
    UserFolders folders;
    const auto form = activeForm();
    fillService(*form, numbered(12)); // made from the bottom up, more than the view holds
    const std::vector<QFrame*> panels = panelsTopDown(*form);
    click(panels[0]);
    QVERIFY(listOf(*form)->hasFocus());

    // Each panel's address box, copy and download buttons, then the next panel's.
    for (std::size_t row = 0; row < panels.size(); ++row) {
        for (const char* stem : {"ItemED2KShowEdit", "ItemCopyButton", "ItemThunderButton"}) {
            // Tab is sent to whichever widget holds the focus at that moment, as a real keyboard
            // would do.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focus = QApplication::focusWidget();
            QVERIFY(focus);
            QCOMPARE(focus->objectName(), QLatin1String(stem) + numberOf(*panels[row]));
            // Each focused control must bring its panel fully into view. There are twelve panels,
            // so the list has to scroll.
            QVERIFY2(inView(*form, panels[row]), stem);
        }
        QCOMPARE(currentRow(*form), static_cast<int>(row)); // the focus makes it current
    }
    saveScreenshot(*form, QStringLiteral("result_selection_tab_bottom"));
    // Shift+Tab walks back up.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget()->objectName(),
             QStringLiteral("ItemCopyButton") + numberOf(*panels.back()));
}

void ResultSelectionTest::ctrlCCopiesTheSelectedAddresses()
{
    UserFolders folders;
    const auto form = activeForm();
    const QList<ServiceResult> results = numbered(5);
    fillService(*form, results);
    const std::vector<QFrame*> panels = panelsTopDown(*form);
    // Seeded with known text so that a copy that did nothing can be noticed.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));

    click(panels[3]);
    click(panels[1], Qt::ControlModifier);
    QTest::keyClick(listOf(*form), Qt::Key_C, Qt::ControlModifier);
    // The addresses come out in top-down order, joined by newlines, even though row 3 was clicked
    // first.
    QCOMPARE(QGuiApplication::clipboard()->text(),
             results[1].ed2k + QLatin1Char('\n') + results[3].ed2k);
    QVERIFY(looksTaken(*panels[1]) && looksTaken(*panels[3]) && !looksTaken(*panels[0]));

    // From a button of a panel (after Tab) Ctrl+C still copies the selection.
    QTest::keyClick(listOf(*form), Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != listOf(*form));
    // Clicking the panel gives the focus back to the list. Two Tabs then land on the address box
    // and then the copy button.
    click(panels[4]);
    QTest::keyClick(listOf(*form), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); // a copy button
    QVERIFY(qobject_cast<QPushButton*>(QApplication::focusWidget()));
    // Ctrl+C reaches the copy button and still copies the whole selection, which is row 4 alone.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), results[4].ed2k);

    // Nothing selected: the clipboard keeps what it holds, and the user is told.
    MessageRecorder boxes;
    // Ctrl+click toggles off the only selected panel, leaving nothing selected.
    click(panels[4], Qt::ControlModifier);
    QVERIFY(form->selectedPanels().empty());
    QTest::keyClick(listOf(*form), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), results[4].ed2k);
    QCOMPARE(boxes.texts(), (QStringList{QStringLiteral("没有选中的资源！")}));
}

void ResultSelectionTest::enterAndDoubleClickSendTheSelection()
{
    UserFolders folders;
    RecordingAgentRegistration agent;
    const auto form = activeForm();
    const QList<ServiceResult> results = numbered(4);
    fillService(*form, results);
    const std::vector<QFrame*> panels = panelsTopDown(*form);
    MessageRecorder boxes;

    click(panels[0]);
    click(panels[2], Qt::ControlModifier);
    QTest::keyClick(listOf(*form), Qt::Key_Return);
    QVERIFY(handOffsDone(*form));
    QStringList added;
    // Collects the first argument of each AddTask call, in the order the calls were made.
    for (const auto& call : agent.log->calls) {
        if (call.first == QLatin1String("AddTask")) {
            added << call.second.at(0).toString();
        }
    }
    // Addresses are handed over top-down, and a CommitTasks call comes after them.
    QCOMPARE(added, (QStringList{results[0].ed2k, results[2].ed2k}));
    QCOMPARE(agent.log->calls.back().first, QStringLiteral("CommitTasks"));
    QCOMPARE(boxes.texts(), (QStringList{QStringLiteral("已将 2 个下载地址发送到下载工具！")}));

    // A double-click sends the result clicked, alone.
    agent.log->calls.clear();
    QTest::mouseDClick(panels[3], Qt::LeftButton, {}, kPanelSpot);
    QVERIFY(handOffsDone(*form));
    // Two calls: the first carries the clicked result's address.
    QCOMPARE(agent.log->calls.size(), 2);
    QCOMPARE(agent.log->calls.front().second.at(0).toString(), results[3].ed2k);
    // The double-click also replaces the selection with that one result.
    QCOMPARE(selectedRows(*form), (QList<int>{3}));
}

void ResultSelectionTest::sendingManyAsksFirst_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("how"); // "enter": the selection; "menu": 全部发送到下载工具
    QTest::addColumn<QString>("question");
    // Ten results send without asking, while eleven and twelve ask first, whether sent by
    // selection or from the menu.
    QTest::newRow("ten: no question") << 10 << "enter" << QString();
    QTest::newRow("twelve selected")
        << 12 << "enter" << QStringLiteral("将 12 个下载地址（共 12.0 GB）发送到下载工具？");
    QTest::newRow("eleven, all from the menu")
        << 11 << "menu" << QStringLiteral("将 11 个下载地址（共 11.0 GB）发送到下载工具？");
}

void ResultSelectionTest::sendingManyAsksFirst()
{
    QFETCH(int, count);
    QFETCH(QString, how);
    QFETCH(QString, question);
    UserFolders folders;
    RecordingAgentRegistration agent;
    const auto form = activeForm();
    QList<ServiceResult> results;
    // 1024³ bytes, which appears in the question as 1.0 GB per result.
    constexpr qint64 kGiB = 1024LL * 1024 * 1024;
    for (int i = 1; i <= count; ++i) {
        const QString name = QStringLiteral("片 %1.mkv").arg(i);
        results.append(
            {name, link(name, kGiB, QStringLiteral("%1").arg(i, 32, 16, QLatin1Char('c'))), kGiB});
    }
    fillService(*form, results);
    const auto send = [&] {
        if (how == QLatin1String("enter")) {
            // The Enter path clicks first so that the list has focus, then selects everything with
            // Ctrl+A. The menu path sends everything without a selection.
            click(panelsTopDown(*form)[0]);
            QTest::keyClick(listOf(*form), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(listOf(*form), Qt::Key_Return);
        } else {
            choose(openMenu(*form, listOf(*form)), "SendAllAction");
        }
        QVERIFY(handOffsDone(*form));
    };
    const QString sent = QStringLiteral("已将 %1 个下载地址发送到下载工具！").arg(count);

    MessageRecorder boxes(question.isEmpty() ? QString() : QStringLiteral("send_many_question"));
    // With the default answer, the question is declined.
    send(); // answered 取消
    if (question.isEmpty()) {
        QCOMPARE(boxes.texts(), QStringList{sent});
        // One AddTask per address plus one CommitTasks, so 10 results make 11 calls.
        QCOMPARE(agent.log->calls.size(), count + 1);
        return;
    }
    QCOMPARE(boxes.texts(), QStringList{question});
    // A declined question hands nothing over and does not mark any panel as taken.
    QCOMPARE(agent.log->created, 0); // nothing handed over
    QVERIFY(!looksTaken(*panelsTopDown(*form)[0]));

    boxes.clear();
    // The recorder now answers yes. The question shows again, followed by the sent message.
    boxes.setQuestionAnswer(true);
    send();
    QCOMPARE(boxes.texts(), (QStringList{question, sent}));
    QCOMPARE(agent.log->calls.size(), count + 1);
    QCOMPARE(agent.log->calls.back().first, QStringLiteral("CommitTasks"));
}

void ResultSelectionTest::menuKeyOpensTheMenuAtTheCurrentResult()
{
    UserFolders folders;
    const auto form = activeForm();
    fillService(*form, numbered(12));
    const std::vector<QFrame*> panels = panelsTopDown(*form);
    click(panels[0]);
    // End moves the current mark to the last row, which starts out of view.
    QTest::keyClick(listOf(*form), Qt::Key_End); // the current result is far down

    // A real key press, not a made-up context-menu event.
    QTest::keyClick(listOf(*form), Qt::Key_Menu);
    QMenu* menu = form->resultMenu();
    QVERIFY(menu);
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    // The last panel's rectangle in global coordinates. The menu's top-left corner must fall
    // inside it, which places the menu at the current result rather than at the mouse.
    const QRect current(panels.back()->mapToGlobal(QPoint()), panels.back()->size());
    QVERIFY2(current.contains(menu->geometry().topLeft()),
             qPrintable(QStringLiteral("menu at %1,%2").arg(menu->x()).arg(menu->y())));
    QVERIFY(menuItem(*menu, "CopySelectedAction"));
    saveWithPopup(*form, *menu, QStringLiteral("result_selection_menu_key"));
    menu->close();

    // Shift+F10 does the same, from a button of the panel too.
    QTest::keyClick(listOf(*form), Qt::Key_F10, Qt::ShiftModifier);
    QVERIFY(form->resultMenu());
    form->resultMenu()->close();
}

void ResultSelectionTest::menuActsOnTheSelection()
{
    UserFolders folders;
    UrlCatcher browser;
    const auto form = activeForm();
    // Each row gives a name, a detail path relative to the site and a size text.
    fillPowerful(*form, {{QStringLiteral("甲.mkv"), QStringLiteral("/detail/1.html"),
                          QStringLiteral("文件大小：1.00 GB")},
                         {QStringLiteral("乙.mkv"), QStringLiteral("/detail/2.html"),
                          QStringLiteral("文件大小：2.00 GB")},
                         {QStringLiteral("丙.mkv"), QStringLiteral("/detail/3.html"),
                          QStringLiteral("文件大小：3.00 GB")}});
    // Waits until the button is enabled again, which the test takes as the point where the results
    // are filled in.
    QTRY_VERIFY(form->Lucky_Button->isEnabled());
    const std::vector<QFrame*> panels = panelsTopDown(*form);
    QCOMPARE(namesTopDown(*form), (QStringList{QStringLiteral("甲.mkv"), QStringLiteral("乙.mkv"),
                                               QStringLiteral("丙.mkv")}));

    // A right click on a result outside the selection selects it alone.
    click(panels[0]);
    // A right press and release on row 2 replaces the selection {0}, because row 2 is not in it.
    QTest::mousePress(panels[2], Qt::RightButton, {}, kPanelSpot);
    QTest::mouseRelease(panels[2], Qt::RightButton, {}, kPanelSpot);
    QCOMPARE(selectedRows(*form), (QList<int>{2}));
    // The selection becomes rows 0 and 2. The menus below are opened over row 0.
    click(panels[0], Qt::ControlModifier);
    QMenu* menu = openMenu(*form, panels[0], QContextMenuEvent::Mouse, kPanelSpot);
    QVERIFY(menu);
    QStringList items;
    // Separators are skipped so that the first four item labels can be compared in order.
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator()) {
            items << action->text();
        }
    }
    QCOMPARE(items.mid(0, 4),
             (QStringList{QStringLiteral("复制所选地址"), QStringLiteral("发送所选到下载工具"),
                          QStringLiteral("复制名称"), QStringLiteral("在浏览器中打开详情页")}));
    saveWithPopup(*form, *menu, QStringLiteral("result_selection_menu"));

    // The names of the two selected results, top-down and joined by a newline.
    choose(menu, "CopyNamesAction");
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("甲.mkv\n丙.mkv"));

    // A new menu is opened for each item chosen.
    menu = openMenu(*form, panels[0], QContextMenuEvent::Mouse, kPanelSpot);
    choose(menu, "OpenDetailAction");
    QCOMPARE(browser.opened.size(), 2);
    // The site's relative detail addresses open on the site.
    QCOMPARE(browser.opened[0].path(), QStringLiteral("/detail/1.html"));
    QCOMPARE(browser.opened[1].path(), QStringLiteral("/detail/3.html"));
    QCOMPARE(browser.opened[0].scheme(), QStringLiteral("http"));
    QVERIFY(!browser.opened[0].host().isEmpty());

    // No address fetched yet: copying the selection says so and leaves the clipboard.
    MessageRecorder boxes;
    // These results have no address fetched yet. Copying only shows a message, and the clipboard
    // keeps the names copied earlier.
    menu = openMenu(*form, panels[0], QContextMenuEvent::Mouse, kPanelSpot);
    choose(menu, "CopySelectedAction");
    QCOMPARE(boxes.texts(), (QStringList{QStringLiteral("请先获取下载地址！")}));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("甲.mkv\n丙.mkv"));
}

void ResultSelectionTest::detailPagesThatCannotOpenAreTold()
{
    UserFolders folders;
    UrlCatcher browser;
    const auto form = activeForm();
    // A site page may name anything as a detail page; only web pages open.
    fillPowerful(*form, {{QStringLiteral("甲.mkv"), QStringLiteral("file:///etc/passwd"),
                          QStringLiteral("文件大小：1.00 GB")}});
    QTRY_VERIFY(form->Lucky_Button->isEnabled());
    // The only result.
    QFrame* panel = panelsTopDown(*form).front();
    click(panel);
    MessageRecorder boxes;
    choose(openMenu(*form, panel, QContextMenuEvent::Mouse, kPanelSpot), "OpenDetailAction");
    // The file URL reaches neither http nor https handler. The user is told instead.
    QVERIFY(browser.opened.isEmpty());
    QCOMPARE(boxes.texts(), QStringList{QStringLiteral("无法在浏览器中打开详情页！")});
}

void ResultSelectionTest::selectionSurvivesSortingAndMerging()
{
    UserFolders folders;
    const auto form = activeForm();
    QList<ServiceResult> results = numbered(4);
    // The duplicate is appended last, at row 4. The clicks below select rows 1, 4 and 3, which are
    // 02, its duplicate and 04.
    results.append(results[1]); // a duplicate of 资源 02, below it
    fillService(*form, results);
    std::vector<QFrame*> panels = panelsTopDown(*form);
    click(panels[1]);
    click(panels[4], Qt::ControlModifier);
    click(panels[3], Qt::ControlModifier);

    QMenu* menu = openMenu(*form, listOf(*form));
    // Sizes are i million bytes, so sorting by size puts 04 first. The selected names then read
    // top-down as 04, 02, 02.
    choose(menu, "SortBySizeAction"); // largest first: 04, 03, 02, 02, 01
    QCOMPARE(namesTopDown(*form).first(), QStringLiteral("资源 04.mkv"));
    QStringList selectedNames;
    for (const QFrame* panel : form->selectedPanels()) {
        selectedNames << part<QLabel>(*panel, "ItemNameShowLabel")->text();
    }
    QCOMPARE(selectedNames,
             (QStringList{QStringLiteral("资源 04.mkv"), QStringLiteral("资源 02.mkv"),
                          QStringLiteral("资源 02.mkv")}));

    MessageRecorder boxes;
    menu = openMenu(*form, listOf(*form));
    choose(menu, "MergeAction");
    // Merging joins the duplicate with 资源 02, leaving four items. The selection keeps 04 and one
    // 02.
    QCOMPARE(form->items().size(), std::size_t(4));
    selectedNames.clear();
    for (const QFrame* panel : form->selectedPanels()) {
        selectedNames << part<QLabel>(*panel, "ItemNameShowLabel")->text();
    }
    QCOMPARE(selectedNames,
             (QStringList{QStringLiteral("资源 04.mkv"), QStringLiteral("资源 02.mkv")}));
}

int main(int argc, char** argv)
{
    // The application object is created before the test object, so the widgets the tests build
    // have an application to run in.
    zorvane::platform::Application app(argc, argv);
    ResultSelectionTest test;
    // qExec runs each private slot in the order declared, calling cleanup after each one, and
    // returns the number of failures.
    return QTest::qExec(&test, argc, argv);
}

#include "ResultSelectionTest.moc"
