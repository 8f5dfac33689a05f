// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: search dispatch, the states of its buttons and status line, and the
// result list, driven through the real widgets, real workers and loopback services.

#include "gui/app/MainForm.h"

#include <algorithm>

#include <QAbstractButton>
#include <QAccessible>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWheelEvent>

#include "AppTestSupport.h"
#include "core/common/MessageNumbers.h"
#include "core/common/SharedRecords.h"
#include "core/platform/ProgramFolder.h"
#include "core/platform/Thread.h"
#include "gui/app/ClickLabel.h"
#include "gui/app/ElidedLabel.h"
#include "gui/app/RadioGroup.h"
#include "gui/platform/Application.h"
#include "gui/platform/SkinEdit.h"
#include "support/ClosedPort.h"
#include "support/LogLines.h"
#include "support/ScopedVariable.h"

using zorvane::testkit::ScopedVariable;

namespace {

// The texts the window shows in its message boxes and status line; the cases compare recorded
// messages and the status text against these so that a changed wording fails in one place.
const QString kEnterKeywords = QStringLiteral("请输入搜索关键词!");
const QString kNoLuckInPowerMode = QStringLiteral("强力搜索不能碰运气!");
const QString kPowerNotice = QStringLiteral("强力搜索速度较慢，请耐心等待！");
const QString kNoResult = QStringLiteral("没有搜索到资源！");
const QString kServiceUnreachable = QStringLiteral("无法连接搜索服务，请稍后再试！");
const QString kServiceReplyUnreadable = QStringLiteral("搜索服务的回答无法识别，请稍后再试！");
const QString kServiceRefused =
    QStringLiteral("搜索服务拒绝了本次搜索（今日搜索额度已用完或请求过多），请稍后再试！");
const QString kSiteUnreachable = QStringLiteral("无法连接资源网站，请稍后再试！");

// The values equal the mode group's item indexes, since cases pass them straight to
// MainRadioGroup->setItemIndex.
enum Mode
{
    Normal = 0,
    Powerful = 1
};
// How a case starts a search: a click on the search button or Return in the keyword box, so each
// dispatch rule is checked both ways.
enum Trigger
{
    ByButton,
    ByEnter
};

// Starts a search the way a user would, without waiting for it; the caller waits on the buttons or
// the gate itself.
void startSearch(TMainForm& form, Trigger trigger)
{
    if (trigger == ByButton) {
        QTest::mouseClick(form.Search_Button, Qt::LeftButton);
    } else {
        // Focus goes to the box first so the Return arrives as it would from a user typing there.
        form.Search_Edit->setFocus();
        QTest::keyClick(form.Search_Edit, Qt::Key_Return);
    }
}

/// Names of the result panels from the top of the list down.
QStringList panelsTopDown(const TMainForm& form)
{
    std::vector<QFrame*> panels = form.items();
    std::sort(panels.begin(), panels.end(), [&form](const QFrame* a, const QFrame* b) {
        // Panels at the same height would compare equal and keep no set order, but the list stacks
        // them so each has its own top.
        return a->mapTo(&form, QPoint()).y() < b->mapTo(&form, QPoint()).y();
    });
    QStringList names;
    for (const QFrame* panel : panels) {
        names << panel->objectName();
    }
    return names;
}

// Looks only at the panel's own children, so a control with the same name elsewhere in the window
// is never picked up.
template <typename T> T* child(const QWidget& panel, const QString& name)
{
    return panel.findChild<T*>(name, Qt::FindDirectChildrenOnly);
}

// Builds a service reply of `elements` array members: a head object first, then elements - 1
// results, each with a name, link and size. For example serviceReply(3) gives the head plus
// results 1 and 2 with sizes 1536 and 3072, which the window shows as ItemPanel1 and ItemPanel2.
QString serviceReply(int elements)
{
    QString reply = QStringLiteral("[{\"info\":\"head\"}");
    // Starting at 1 keeps the head as the first member, so serviceReply(1) holds the head alone
    // and serviceReply(0) also gives only the head.
    for (int i = 1; i < elements; ++i) {
        reply +=
            QStringLiteral(",{\"DIT_NAME\":\"电影 %1.avi\",\"DIT_ED2K\":\"ed2k://|file|m%1.avi|"
                           "%2|HASH%1|/\",\"DIT_SIZE\":\"%2\"}")
                .arg(i)
                .arg(1536 * i);
    }
    // The array opened with the head is closed here, so the reply is always a complete JSON array.
    return reply + QLatin1Char(']');
}

/// Takes the addresses the window opens instead of a browser.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    // Addresses in the order they were asked for; a case compares the whole list, so an extra or
    // missing open fails.
    QList<QUrl> urls;

public Q_SLOTS:
    // Called by name through the slot registration, which is why it is a slot and the class needs
    // Q_OBJECT and the moc include at the end of the file.
    void open(const QUrl& url) { urls << url; }
};

} // namespace

// Each slot below is one Qt Test case; a _data slot supplies the rows its case of the same name
// runs once per row.
class MainFormTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after every case and every data row; waiting here keeps a worker still
    // running from delivering its messages into the next case's window.
    void cleanup() { waitForWorkers(); }

    void idleWindowLayout_data();
    void idleWindowLayout();
    void emptyKeywordBox_data();
    void emptyKeywordBox();
    void keywordsAsSent_data();
    void keywordsAsSent();
    void onlyEnterStartsSearch();
    void enterStartsSearchWhileOneRuns();
    void tryYourLuck();
    void tryYourLuckRefusedInPowerMode();
    void serviceReplies_data();
    void serviceReplies();
    void windowGrowsAndTheListTakesTheRoom();
    void everyControlHasAnAccessibleName();
    void failedSearchKeepsTheList_data();
    void failedSearchKeepsTheList();
    void servicePanelContents();
    void powerfulSearchShowsResultsAsTheyCome();
    void powerfulSearchNoticesAndFailure();
    void powerfulSearchFindsNothing();
    void mouseWheelScrollsList();
    void updaterGetsPathAsOneArgument();
    void copyrightNotice();
    void forumLinkOpensServiceRoot();
    void forumLinkThatCannotOpenIsTold_data();
    void forumLinkThatCannotOpenIsTold();
};

// ---- Layout -----------------------------------------------------------------------

void MainFormTest::idleWindowLayout_data()
{
    // Each row names one control and its expected geometry in its parent's coordinates, so a
    // single moved control fails its own row.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("top panel") << "TopPanel" << QRect(0, 0, 494, 49);
    QTest::newRow("prompt") << "Search_Label" << QRect(11, 16, 90, 21);
    QTest::newRow("keyword box") << "Search_Edit" << QRect(115, 13, 134, 20);
    QTest::newRow("search") << "Search_Button" << QRect(263, 11, 63, 25);
    QTest::newRow("luck") << "Lucky_Button" << QRect(337, 11, 70, 25);
    QTest::newRow("mode") << "MainRadioGroup" << QRect(416, 5, 78, 39);
    QTest::newRow("content") << "ContentPanel" << QRect(0, 49, 494, 303);
    QTest::newRow("bottom") << "BottomPanel" << QRect(0, 352, 494, 19);
    // The two bottom halves are placed inside BottomPanel, hence their top of 0 while BottomPanel
    // itself stands at 352.
    QTest::newRow("bottom left") << "Bottom_Left_Panel" << QRect(0, 0, 280, 19);
    QTest::newRow("bottom right") << "Bottom_Right_Panel" << QRect(280, 0, 214, 19);
}

void MainFormTest::idleWindowLayout()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    // A fresh window per row, so no row sees what an earlier one changed.
    const auto form = shownForm();
    QVERIFY(form->windowTitle().startsWith(QStringLiteral("ZorvaneV1.1--QQ群：")));
    // The designed size is the default and the least; the window can grow.
    QCOMPARE(form->size(), QSize(494, 371));
    QCOMPARE(form->minimumSize(), QSize(494, 371));
    QVERIFY(form->maximumSize().width() > 494 && form->maximumSize().height() > 371);
    auto* control = form->findChild<QWidget*>(name);
    QVERIFY(control);
    QCOMPARE(control->geometry(), geometry);

    // Item index 0 is the normal mode, the one the window starts in.
    QCOMPARE(form->MainRadioGroup->ItemIndex(), 0);
    QVERIFY(form->Search_Button->isEnabled());
    QVERIFY(form->Lucky_Button->isEnabled());
    QCOMPARE(form->statusText(), QString());
    QVERIFY(form->Main_ScrollBox->isVisible());
    // The list's own scroll bar stays hidden while the empty list fits in the box.
    QVERIFY(!form->Main_ScrollBar->isVisible());
    QCOMPARE(form->Search_Button->text(), QStringLiteral("搜索"));
    QCOMPARE(form->Lucky_Button->text(), QStringLiteral("碰碰运气"));
    QCOMPARE(form->Search_Label->text(), QStringLiteral("请输入关键词："));
    QCOMPARE(form->BBS_Link_Label->text(), QStringLiteral("访问信息交流论坛"));
    QCOMPARE(form->CopyRight_Label->text(), QStringLiteral("版权申明"));
    // Only one row saves the picture; the idle window is the same in every row.
    if (QTest::currentDataTag() == QLatin1String("top panel")) {
        saveScreenshot(*form, QStringLiteral("main_idle"));
    }
}

// ---- Search dispatch --------------------------------------------------------------

void MainFormTest::emptyKeywordBox_data()
{
    // Four rows cover each mode with each trigger, since the empty box must be refused the same
    // way in all.
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("trigger");
    QTest::newRow("normal, button") << int(Normal) << int(ByButton);
    QTest::newRow("normal, enter") << int(Normal) << int(ByEnter);
    QTest::newRow("powerful, button") << int(Powerful) << int(ByButton);
    QTest::newRow("powerful, enter") << int(Powerful) << int(ByEnter);
}

void MainFormTest::emptyKeywordBox()
{
    QFETCH(int, mode);
    QFETCH(int, trigger);
    FakeBackend backend;
    const auto form = shownForm();
    // The recorder is created after the mode is set, so only the message the search start causes
    // is caught.
    form->MainRadioGroup->setItemIndex(mode);
    MessageRecorder messages;

    startSearch(*form, Trigger(trigger));

    // Exactly one message: the prompt to enter keywords, with no search notice before it.
    QCOMPARE(messages.texts(), QStringList{kEnterKeywords});
    // A retry because focus comes back to the box only after the message is dealt with, not at
    // once.
    QTRY_COMPARE(form->focusWidget(), static_cast<QWidget*>(form->Search_Edit));
    QVERIFY(form->Search_Button->isEnabled());
    QVERIFY(form->Lucky_Button->isEnabled());
    // No worker thread was started and neither service was asked, so the refusal happens before
    // any work.
    QCOMPARE(zorvane::platform::Thread::activeCount(), 0);
    QVERIFY(backend.searchKeywords().isEmpty());
    QVERIFY(backend.siteKeywords().isEmpty());
}

void MainFormTest::keywordsAsSent_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sent");
    // Normal mode drops every space, inner ones too: "  a b  " becomes "ab".
    QTest::newRow("normal: every blank removed") << int(Normal) << "  a b  "
                                                 << "ab";
    // Powerful mode only trims the ends: "  a b  " becomes "a b".
    QTest::newRow("powerful: trimmed") << int(Powerful) << "  a b  "
                                       << "a b";
    // A box of blanks is not refused as empty: the search still goes out with an empty string,
    // unlike the truly empty box in emptyKeywordBox.
    QTest::newRow("normal: only blanks") << int(Normal) << "   "
                                         << "";
    QTest::newRow("powerful: only blanks") << int(Powerful) << "   "
                                           << "";
    // Only the space character is removed: "a\tb c" keeps its tab and becomes "a\tbc".
    QTest::newRow("normal: tab stays") << int(Normal) << "a\tb c"
                                       << "a\tbc";
    QTest::newRow("normal: Chinese") << int(Normal) << " 中 文 "
                                     << "中文";
    QTest::newRow("powerful: Chinese") << int(Powerful) << " 中 文 "
                                       << "中 文";
}

void MainFormTest::keywordsAsSent()
{
    QFETCH(int, mode);
    QFETCH(QString, typed);
    QFETCH(QString, sent);
    FakeBackend backend;
    // Two elements means the head plus one result, so the normal search finds something and raises
    // no message.
    backend.setSearchReply(serviceReply(2));
    const auto form = shownForm();
    form->MainRadioGroup->setItemIndex(mode);
    form->Search_Edit->setText(typed);
    MessageRecorder messages;

    startSearch(*form, ByButton);
    // The luck button coming back enabled marks the end of the search; the long timeout leaves
    // room for a slow loopback worker.
    QTRY_VERIFY_WITH_TIMEOUT(form->Lucky_Button->isEnabled(), 20000);

    if (mode == Normal) {
        QCOMPARE(backend.searchKeywords(), QStringList{sent});
        QCOMPARE(messages.texts(), QStringList());
    } else {
        // Powerful searches go to the site, not the search service.
        QCOMPARE(backend.siteKeywords(), QStringList{sent});
        // The notice comes first; the empty site then reports nothing found.
        QCOMPARE(messages.texts(), (QStringList{kPowerNotice, kNoResult}));
    }
}

void MainFormTest::onlyEnterStartsSearch()
{
    FakeBackend backend;
    backend.setSearchReply(serviceReply(2));
    const auto form = shownForm();
    // Keys are sent to the box directly, but focus is set so it behaves like a box the user typed
    // into.
    form->Search_Edit->setFocus();
    MessageRecorder messages;

    QTest::keyClicks(form->Search_Edit, QStringLiteral("abc"));
    // Tab takes focus away from the box; it is set back before the space so the space lands in the
    // text.
    QTest::keyClick(form->Search_Edit, Qt::Key_Tab);
    form->Search_Edit->setFocus();
    QTest::keyClick(form->Search_Edit, Qt::Key_Space);
    // A short wait gives any search wrongly started by Tab or Space time to reach the backend
    // before the checks below.
    QTest::qWait(100);
    QCOMPARE(form->Search_Edit->text(), QStringLiteral("abc "));
    QVERIFY(backend.searchKeywords().isEmpty());
    QCOMPARE(zorvane::platform::Thread::activeCount(), 0);

    // Return starts the first search; each later check waits for the backend count and the
    // buttons, so two searches never overlap.
    QTest::keyClick(form->Search_Edit, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(backend.searchKeywords().size(), 1, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(form->Lucky_Button->isEnabled(), 20000);
    QTest::keyClick(form->Search_Edit, Qt::Key_Enter); // the keypad's Enter as well
    QTRY_COMPARE_WITH_TIMEOUT(backend.searchKeywords().size(), 2, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(form->Lucky_Button->isEnabled(), 20000);
    // The text, trailing space included, is left in the box after searching.
    QCOMPARE(form->Search_Edit->text(), QStringLiteral("abc "));
}

void MainFormTest::enterStartsSearchWhileOneRuns()
{
    FakeBackend backend;
    // Three elements give two results per search, so the two searches below together make four
    // panels.
    backend.setSearchReply(serviceReply(3));
    // The gate holds each search request at the backend until opened, so the window can be checked
    // while its search is in flight.
    auto gate = std::make_shared<Gate>();
    backend.holdSearch(gate);
    const auto form = shownForm();
    form->Search_Edit->setText(QStringLiteral("first"));
    MessageRecorder messages;

    QTest::mouseClick(form->Search_Button, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(gate->waiting(), 1, 20000);
    // While a normal search runs both buttons are off; Return in the box is still heard, as the
    // second search shows.
    QVERIFY(!form->Search_Button->isEnabled());
    QVERIFY(!form->Lucky_Button->isEnabled());

    form->Search_Edit->setText(QStringLiteral("second"));
    form->Search_Edit->setFocus();
    QTest::keyClick(form->Search_Edit, Qt::Key_Return);
    // Two requests waiting at once show the second search started while the first was still held.
    QTRY_COMPARE_WITH_TIMEOUT(gate->waiting(), 2, 20000);
    QCOMPARE(backend.searchKeywords(), (QStringList{"first", "second"}));

    gate->open();
    // Both held searches finish before the list is counted, so the count does not depend on which
    // answered first.
    waitForWorkers();
    // Both replies reached the same list.
    QCOMPARE(form->items().size(), std::size_t(4));
    QVERIFY(form->Search_Button->isEnabled());
    QCOMPARE(messages.texts(), QStringList());
}

void MainFormTest::tryYourLuck()
{
    FakeBackend backend;
    backend.setSearchReply(serviceReply(3));
    auto gate = std::make_shared<Gate>();
    backend.holdSearch(gate);
    const auto form = shownForm();
    // Text in the box that the luck search must not send.
    form->Search_Edit->setText(QStringLiteral("ignored"));

    QTest::mouseClick(form->Lucky_Button, Qt::LeftButton);
    // The searching status and disabled buttons are set at the click itself, before the worker has
    // reached the backend.
    QCOMPARE(form->statusText(), QStringLiteral("资源搜索中..."));
    QVERIFY(!form->Search_Button->isEnabled());
    QVERIFY(!form->Lucky_Button->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(gate->waiting(), 1, 20000);

    gate->open();
    QTRY_VERIFY_WITH_TIMEOUT(form->Lucky_Button->isEnabled(), 20000);
    // The luck search sends one request with an empty keyword string, whatever the box holds.
    QCOMPARE(backend.searchKeywords(), QStringList{QString()});
    QCOMPARE(form->items().size(), std::size_t(2));
    // The status line counts the two panels the three-element reply made.
    QCOMPARE(form->statusText(), QStringLiteral("共 2 个资源"));
}

void MainFormTest::tryYourLuckRefusedInPowerMode()
{
    FakeBackend backend;
    const auto form = shownForm();
    form->MainRadioGroup->setItemIndex(Powerful);
    form->Search_Edit->setText(QStringLiteral("abc"));
    MessageRecorder messages;

    QTest::mouseClick(form->Lucky_Button, Qt::LeftButton);

    // The refusal comes as one message before anything runs; the checks below show no status, no
    // thread and no request.
    QCOMPARE(messages.texts(), QStringList{kNoLuckInPowerMode});
    QTRY_COMPARE(form->focusWidget(), static_cast<QWidget*>(form->Search_Edit));
    QVERIFY(form->Lucky_Button->isEnabled());
    QCOMPARE(form->statusText(), QString());
    QCOMPARE(zorvane::platform::Thread::activeCount(), 0);
    QVERIFY(backend.searchKeywords().isEmpty());
    QVERIFY(backend.siteKeywords().isEmpty());
}

// ---- Result list of the service search ---------------------------------------------

void MainFormTest::serviceReplies_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QStringList>("panels");
    // Rows with an empty message expect no box and a count in the status line.
    QTest::addColumn<QString>("message"); ///< of the box and the status line; none: empty
    QTest::newRow("three elements")
        << serviceReply(3) << QStringList{"ItemPanel1", "ItemPanel2"} << QString();
    // The service's own element alone: it found nothing, and the user is told so.
    QTest::newRow("one element") << serviceReply(1) << QStringList() << kNoResult;
    // An empty array counts as a readable reply that found nothing, unlike the rows below whose
    // text cannot be read as the service's list.
    QTest::newRow("empty array") << "[]" << QStringList() << kNoResult;
    // A reply that is not the service's JSON is no "nothing found".
    QTest::newRow("empty reply") << "" << QStringList() << kServiceReplyUnreadable;
    QTest::newRow("not JSON") << "<html>busy</html>" << QStringList() << kServiceReplyUnreadable;
    // A lone object rather than an array is rejected as unreadable.
    QTest::newRow("an object") << R"({"DIT_NAME":"x"})" << QStringList() << kServiceReplyUnreadable;
    // Elements that are no object, or have no link member, are no resource: left out.
    QTest::newRow("comments and odd elements")
        << "// list\n[0, 7, \"text\", {\"DIT_NAME\":\"n\"}, "
           "{\"DIT_NAME\":\"m\",\"DIT_ED2K\":\"ed2k://|file|m|1|A|/\"}]"
        << QStringList{"ItemPanel1"} << QString();
    // Without one usable member the reply is unreadable rather than empty, even though it is a
    // valid array.
    QTest::newRow("nothing but odd elements") << "[0, 7, \"text\", {\"DIT_NAME\":\"n\"}, [], {}]"
                                              << QStringList() << kServiceReplyUnreadable;
}

void MainFormTest::serviceReplies()
{
    QFETCH(QString, reply);
    QFETCH(QStringList, panels);
    QFETCH(QString, message);
    FakeBackend backend;
    backend.setSearchReply(reply);
    const auto form = shownForm();
    form->Search_Edit->setText(QStringLiteral("abc"));
    MessageRecorder messages;

    QTest::mouseClick(form->Search_Button, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(form->Lucky_Button->isEnabled(), 20000);

    QCOMPARE(panelsTopDown(*form), panels);
    // The same text appears in the box and the status line, or neither box nor message when
    // results arrived.
    QCOMPARE(messages.texts(), message.isEmpty() ? QStringList() : QStringList{message});
    // Results are counted in the status line.
    QCOMPARE(form->statusText(),
             message.isEmpty() ? QStringLiteral("共 %1 个资源").arg(panels.size()) : message);
    QVERIFY(form->Main_ScrollBox->isVisible());
    QVERIFY(form->Lucky_Button->isEnabled());
}

void MainFormTest::windowGrowsAndTheListTakesTheRoom()
{
    FakeBackend backend;
    // Four elements give three panels, enough to check their widths after resizing.
    backend.setSearchReply(serviceReply(4));
    const auto form = shownForm();
    form->Search_Edit->setText(QStringLiteral("abc"));
    QTest::mouseClick(form->Search_Button, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(form->Lucky_Button->isEnabled(), 20000);

    // Not below its designed size; larger, the bars keep their heights and the list and
    // its panels take the room.
    form->resize(300, 200);
    QTRY_COMPARE(form->size(), QSize(494, 371));
    form->resize(1000, 700);
    QTRY_COMPARE(form->size(), QSize(1000, 700));
    QCOMPARE(form->TopPanel->geometry(), QRect(0, 0, 1000, 49));
    // The bottom bar keeps its 19 pixel height and moves to the bottom: 700 - 19 = 681.
    QCOMPARE(form->BottomPanel->geometry(), QRect(0, 700 - 19, 1000, 19));
    // The content panel takes all height left between the bars: 700 - 49 - 19 = 632.
    QCOMPARE(form->ContentPanel->geometry(), QRect(0, 49, 1000, 700 - 49 - 19));
    // The right half of the bottom bar keeps its 214 width and moves right, to 1000 - 214 = 786;
    // the status panel gets the 786 left of it.
    QCOMPARE(form->Bottom_Right_Panel->geometry(), QRect(1000 - 214, 0, 214, 19));
    QCOMPARE(form->MainStatusPanel->width(), 1000 - 214);
    // The viewport takes the full 1000 width while the three panels fit and no scroll bar is
    // shown.
    QTRY_COMPARE(form->Main_ScrollBox->viewport()->width(), 1000);
    for (const QFrame* panel : form->items()) {
        // Panels follow the viewport width after a relayout, hence the retry.
        QTRY_COMPARE(panel->width(), form->Main_ScrollBox->viewport()->width());
    }
    saveScreenshot(*form, QStringLiteral("main_window_grown"));
    form->showMaximized();
    // Only a lower bound, since the maximized size depends on the screen and window manager.
    QTRY_VERIFY(form->width() >= 1000);
}

void MainFormTest::everyControlHasAnAccessibleName()
{
    FakeBackend backend;
    backend.setSearchReply(serviceReply(2));
    const auto form = shownForm();
    form->Search_Edit->setText(QStringLiteral("abc"));
    QTest::mouseClick(form->Search_Button, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(form->Lucky_Button->isEnabled(), 20000);

    // What a screen reader would read for each control of the window and its panels.
    const auto nameOf = [](QWidget* widget) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        return accessible ? accessible->text(QAccessible::Name) : QString();
    };
    QCOMPARE(QAccessible::queryAccessibleInterface(form.get())->role(), QAccessible::Window);
    QCOMPARE(nameOf(form->Search_Edit), QStringLiteral("关键词"));
    QCOMPARE(nameOf(form->Search_Button), QStringLiteral("搜索"));
    QCOMPARE(nameOf(form->Lucky_Button), QStringLiteral("碰碰运气"));
    QCOMPARE(nameOf(form->MainRadioGroup), QStringLiteral("搜索方式"));
    QCOMPARE(nameOf(form->Main_ScrollBox), QStringLiteral("搜索结果"));
    // The status panel is read out with its current text rather than a fixed label.
    QCOMPARE(nameOf(form->MainStatusPanel), form->statusText());
    QCOMPARE(nameOf(form->BBS_Link_Label), QStringLiteral("访问信息交流论坛"));
    QCOMPARE(nameOf(form->CopyRight_Label), QStringLiteral("版权申明"));
    // Beyond the named checks, every visible button and line edit, the panels' ones included, must
    // have some name; the failure message gives the object name of the one without.
    for (QWidget* control : form->findChildren<QWidget*>()) {
        const bool isControl =
            qobject_cast<QAbstractButton*>(control) || qobject_cast<QLineEdit*>(control);
        if (isControl && control->isVisible()) {
            QVERIFY2(!nameOf(control).isEmpty(), qPrintable(control->objectName()));
        }
    }
}

void MainFormTest::failedSearchKeepsTheList_data()
{
    // A row's failure is either a closed port or an HTTP status the fake service answers with.
    QTest::addColumn<QString>("failure"); ///< "closed port" or an HTTP status
    QTest::addColumn<bool>("lucky");
    QTest::addColumn<QString>("message");
    QTest::newRow("closed port") << QStringLiteral("closed port") << false << kServiceUnreachable;
    QTest::newRow("503") << QStringLiteral("503") << false << kServiceUnreachable;
    // The luck search fails the same way as the normal one.
    QTest::newRow("try your luck, 503") << QStringLiteral("503") << true << kServiceUnreachable;
    QTest::newRow("500") << QStringLiteral("500") << false << kServiceUnreachable;
    // Status 429 gets its own refusal message instead of the unreachable one.
    QTest::newRow("429 (daily budget)") << QStringLiteral("429") << false << kServiceRefused;
}

void MainFormTest::failedSearchKeepsTheList()
{
    QFETCH(QString, failure);
    QFETCH(bool, lucky);
    QFETCH(QString, message);
    FakeBackend backend;
    // A first search that succeeds fills the list, so the failed search after it can be shown to
    // leave those panels alone.
    backend.setSearchReply(serviceReply(3));
    const auto form = shownForm();
    form->Search_Edit->setText(QStringLiteral("abc"));
    QTest::mouseClick(form->Search_Button, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(form->Lucky_Button->isEnabled(), 20000);
    const QStringList before = panelsTopDown(*form);
    QCOMPARE(before.size(), 2);

    QByteArray service = backend.serviceUrl();
    if (failure == QStringLiteral("closed port")) {
        // Points the window's search service at a loopback port nothing listens on, so the
        // connection itself fails.
        service = "http://127.0.0.1:" + QByteArray::number(zorvane::testing::closedLoopbackPort());
        useServices(service, QByteArray());
    } else {
        backend.setSearchStatus(failure.toInt());
    }
    const QByteArray logNeedle = service.mid(7) + "/PellowinSearch";
    // Log lines already holding the needle are counted first, so earlier cases' lines do not upset
    // the comparison below.
    const int logged = zorvane::testkit::countErrorLogLines(logNeedle);
    MessageRecorder messages(QStringLiteral("main_search_failed_") +
                             QString(QTest::currentDataTag()).replace(QLatin1Char(' '), '_'));
    QTest::mouseClick(lucky ? form->Lucky_Button : form->Search_Button, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(form->Lucky_Button->isEnabled(), 20000);

    // The failure is said, not "nothing found"; what was on screen stays.
    QCOMPARE(messages.texts(), QStringList{message});
    QCOMPARE(form->statusText(), message);
    // The two panels of the earlier search are still there in the same order.
    QCOMPARE(panelsTopDown(*form), before);
    QVERIFY(form->Main_ScrollBox->isVisible());
    QVERIFY(form->Lucky_Button->isEnabled());
    // The reason goes to the log under E1.
    QCOMPARE(zorvane::testkit::countErrorLogLines(logNeedle), logged + 1);
    saveScreenshot(*form, QStringLiteral("main_search_failed_window_") +
                              QString(QTest::currentDataTag()).replace(QLatin1Char(' '), '_'));
}

void MainFormTest::servicePanelContents()
{
    FakeBackend backend;
    // Covers the size forms: a string, a bare number, a missing size, and a negative string with
    // an empty link.
    backend.setSearchReply(QString::fromUtf8(R"([{"head":1},
            {"DIT_NAME":"第一部.mkv","DIT_ED2K":"ed2k://|file|a.mkv|1536|AAA|/","DIT_SIZE":"1536"},
            {"DIT_NAME":"第二部.mkv","DIT_ED2K":"ed2k://|file|b.mkv|1073741824|BBB|/","DIT_SIZE":1073741824},
            {"DIT_NAME":"无大小","DIT_ED2K":"ed2k://|file|c|1|C|/"},
            {"DIT_NAME":"负数","DIT_ED2K":"","DIT_SIZE":"-5"}])"));
    const auto form = shownForm();
    form->Search_Edit->setText(QStringLiteral("片"));
    QTest::mouseClick(form->Search_Button, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(form->Lucky_Button->isEnabled(), 20000);
    // Four panels: the empty link member of the last element still counts, so the member being
    // present is what matters, not its value.
    QCOMPARE(panelsTopDown(*form),
             (QStringList{"ItemPanel1", "ItemPanel2", "ItemPanel3", "ItemPanel4"}));

    struct Expected
    {
        int n;
        QString name, address, size;
    };
    const Expected rows[] = {
        {1, QStringLiteral("第一部.mkv"), QStringLiteral("ed2k://|file|a.mkv|1536|AAA|/"),
         QStringLiteral("1.50 KB ")},
        {2, QStringLiteral("第二部.mkv"), QStringLiteral("ed2k://|file|b.mkv|1073741824|BBB|/"),
         QStringLiteral("1.00 GB ")},
        {3, QStringLiteral("无大小"), QStringLiteral("ed2k://|file|c|1|C|/"),
         QStringLiteral("0 Byte(s) ")},
        {4, QStringLiteral("负数"), QString(), QStringLiteral("-5 Byte(s) ")},
    };
    for (const Expected& row : rows) {
        const QString n = QString::number(row.n);
        // The panel's number is part of every control name in it, so each control is found by stem
        // plus number.
        auto* panel = form->findChild<QFrame*>(QStringLiteral("ItemPanel") + n);
        QVERIFY(panel);
        QCOMPARE(panel->height(), 95);
        QCOMPARE(panel->width(), form->Main_ScrollBox->viewport()->width());
        auto* name = child<QLabel>(*panel, QStringLiteral("ItemNameShowLabel") + n);
        QVERIFY(name);
        QCOMPARE(name->text(), row.name);
        QCOMPARE(name->pos(), QPoint(100, 11));
        auto* edit =
            child<zorvane::platform::SkinEdit>(*panel, QStringLiteral("ItemED2KShowEdit") + n);
        QVERIFY(edit);
        QCOMPARE(edit->text(), row.address);
        QVERIFY(edit->isReadOnly());
        QCOMPARE(edit->geometry(), QRect(100, 31, 360, 20));
        auto* size = child<QLabel>(*panel, QStringLiteral("ItemSizeLabel") + n);
        QVERIFY(size);
        QCOMPARE(size->text(), row.size);
        // The size label stands at x 400 unless its text would run past 475 - 6 = 469; then it
        // moves left, e.g. a 100 wide label goes to min(400, 369) = 369.
        QCOMPARE(size->pos(), QPoint(std::min(400, 475 - 6 - size->width()), 65));
        auto* copy = child<QPushButton>(*panel, QStringLiteral("ItemCopyButton") + n);
        QVERIFY(copy);
        QCOMPARE(copy->text(), QStringLiteral("复制地址"));
        QCOMPARE(copy->geometry(), QRect(13, 60, 75, 25));
        auto* thunder = child<QPushButton>(*panel, QStringLiteral("ItemThunderButton") + n);
        QVERIFY(thunder);
        QCOMPARE(thunder->text(), QStringLiteral("迅雷下载"));
        QCOMPARE(thunder->geometry(), QRect(100, 60, 75, 25));
        // Service results carry their address already, so no get-address button is made for them.
        QVERIFY(!child<QPushButton>(*panel, QStringLiteral("ItemGetAddressButton") + n));
        QCOMPARE(child<QLabel>(*panel, QStringLiteral("ItemED2KLabel") + n)->text(),
                 QStringLiteral("电驴地址："));
    }
    saveScreenshot(*form, QStringLiteral("main_service_results"));
}

// ---- Powerful search -----------------------------------------------------------------

void MainFormTest::powerfulSearchShowsResultsAsTheyCome()
{
    FakeBackend backend;
    const QByteArray site = backend.siteUrl();
    // Each site result gives a caption, a detail page address and a size text with a prefix the
    // panel drops.
    backend.setSiteResults({
        {QStringLiteral("甲.Movie.2024.mkv"), site + "/detail/1.html",
         QStringLiteral("文件大小：1.25 GB")},
        {QStringLiteral("乙.Series.S01.rar"), site + "/detail/2.html",
         QStringLiteral("文件大小：700 MB")},
        {QStringLiteral("丙.Album.flac"), site + "/detail/3.html",
         QStringLiteral("文件大小：1,234.56 KB")},
    });
    auto gate = std::make_shared<Gate>();
    // Holding the site pages keeps the search running, so its in-progress look can be checked.
    backend.holdSitePages(gate);
    const auto form = shownForm();
    form->MainRadioGroup->setItemIndex(Powerful);
    form->Search_Edit->setText(QStringLiteral("电影"));
    MessageRecorder messages;

    QTest::mouseClick(form->Search_Button, Qt::LeftButton);
    QCOMPARE(messages.texts(), QStringList{kPowerNotice});
    // During a powerful search the search button stays enabled and reads as a stop button, while
    // the luck button is off.
    QCOMPARE(form->statusText(), QStringLiteral("正在搜索"));
    // The list stays in view for the results as they come; the search button stops.
    QVERIFY(form->Main_ScrollBox->isVisible());
    QVERIFY(form->Search_Button->isEnabled());
    QCOMPARE(form->Search_Button->text(), QStringLiteral("停止"));
    QVERIFY(!form->Lucky_Button->isEnabled());

    gate->open();
    QTRY_VERIFY_WITH_TIMEOUT(form->Lucky_Button->isEnabled(), 20000);
    QVERIFY(form->Main_ScrollBox->isVisible());
    QCOMPARE(form->Search_Button->text(), QStringLiteral("搜索"));
    // The finished status gives the result count and the pages read, here one of one.
    QCOMPARE(form->statusText(), QStringLiteral("共 3 个资源（已读 1/1 页）"));
    QCOMPARE(messages.texts(), QStringList{kPowerNotice});

    // The site's order: its best match at the top.
    const QStringList order = panelsTopDown(*form);
    QCOMPARE(order.size(), 3);
    const QStringList captions{QStringLiteral("甲.Movie.2024.mkv"),
                               QStringLiteral("乙.Series.S01.rar"),
                               QStringLiteral("丙.Album.flac")};
    const QStringList sizes{QStringLiteral("1.25 GB"), QStringLiteral("700 MB"),
                            QStringLiteral("1,234.56 KB")};
    const QStringList details{site + "/detail/1.html", site + "/detail/2.html",
                              site + "/detail/3.html"};
    for (int i = 0; i < 3; ++i) {
        auto* panel = form->findChild<QFrame*>(order.at(i));
        // Strips the "ItemPanel" stem from the panel name to get its number, e.g. "ItemPanel3"
        // gives "3".
        const QString n = order.at(i).mid(QStringLiteral("ItemPanel").size());
        QCOMPARE(child<QLabel>(*panel, QStringLiteral("ItemNameShowLabel") + n)->text(),
                 captions.at(i));
        auto* size = child<QLabel>(*panel, QStringLiteral("ItemSizeLabel") + n);
        // Only the part after the prefix is shown, e.g. "1.25 GB".
        QCOMPARE(size->text(), sizes.at(i));
        // At 420, or further left when the text would reach under the scroll bar.
        QCOMPARE(size->pos(), QPoint(std::min(420, 475 - 6 - size->width()), 65));
        QCOMPARE(child<QLineEdit>(*panel, QStringLiteral("ItemED2KShowEdit") + n)->text(),
                 QString());
        auto* getAddress = child<QPushButton>(*panel, QStringLiteral("ItemGetAddressButton") + n);
        QVERIFY(getAddress);
        QCOMPARE(getAddress->text(), QStringLiteral("获取下载地址"));
        QCOMPARE(getAddress->geometry(), QRect(188, 60, 150, 25));
        // The detail page address is kept in the button's Hint property for the later fetch.
        QCOMPARE(getAddress->property("Hint").toString(), details.at(i));
        QVERIFY(getAddress->toolTip().isEmpty()); // the address is stored, not shown
    }
    saveScreenshot(*form, QStringLiteral("main_powerful_results"));
}

void MainFormTest::powerfulSearchNoticesAndFailure()
{
    FakeBackend backend;
    auto gate = std::make_shared<Gate>();
    backend.holdSitePages(gate);
    const auto form = shownForm();
    form->MainRadioGroup->setItemIndex(Powerful);
    form->Search_Edit->setText(QStringLiteral("abc"));
    MessageRecorder messages;
    QTest::mouseClick(form->Search_Button, Qt::LeftButton);
    // The first search address is held (page 1 may be held beside it).
    QTRY_VERIFY_WITH_TIMEOUT(gate->waiting() >= 1, 20000);
    // The power notice from the click is dropped so only messages caused by the sent notices are
    // counted.
    messages.clear();

    // The count notice changes nothing.
    sendPlain(form->handle(), Msg::ThreadOver, 2, 57);
    QCOMPARE(form->statusText(), QStringLiteral("正在搜索"));
    QVERIFY(!form->Lucky_Button->isEnabled());

    // Results arrive in view; the objects are not the window's.
    std::vector<std::weak_ptr<TSearchObj>> sent;
    for (int i = 0; i < 2; ++i) {
        auto found = std::make_shared<TSearchObj>();
        found->Caption = QStringLiteral("结果%1").arg(i);
        found->Size = QStringLiteral("文件大小：%1 MB").arg(i + 1);
        auto record = std::make_unique<TThreadMessageData>();
        record->ResultObject = found;
        sent.push_back(found);
        // Notice 5 carries a record whose result object becomes one panel per message.
        sendRecord(form->handle(), Msg::ThreadOver, 5, std::move(record));
        QVERIFY(!sent.back().expired()); // still held by whoever made it
    }
    QCOMPARE(form->items().size(), std::size_t(2));
    QVERIFY(form->Main_ScrollBox->isVisible());
    QCOMPARE(form->statusText(), QStringLiteral("正在搜索"));

    // A failure after results: the failure is said (not "nothing found"), the buttons
    // come back, and what was found so far is shown.
    auto failure = std::make_unique<TFailure>(
        TFailure{FailureKind::HttpStatus, QStringLiteral("HTTP 503 (site)"), 503});
    // A failure record with an HTTP status ends the search with the site message instead of the
    // nothing-found one.
    sendRecord(form->handle(), Msg::ThreadOver, PowerNotice::Failed, std::move(failure));
    QCOMPARE(messages.texts(), QStringList{kSiteUnreachable});
    QCOMPARE(form->statusText(), kSiteUnreachable);
    QVERIFY(form->Search_Button->isEnabled());
    QVERIFY(form->Lucky_Button->isEnabled());
    QVERIFY(form->Main_ScrollBox->isVisible());
    QCOMPARE(form->items().size(), std::size_t(2));

    // An unknown notice changes nothing either.
    sendPlain(form->handle(), Msg::ThreadOver, 9);
    QCOMPARE(messages.texts().size(), 1);
    // Releases the held site requests so the worker can end and cleanup's wait can finish.
    gate->open();
}

void MainFormTest::powerfulSearchFindsNothing()
{
    // A backend given no site results, so the site answers with no matches.
    FakeBackend backend; // no results: the site's zero-result page
    const auto form = shownForm();
    form->MainRadioGroup->setItemIndex(Powerful);
    form->Search_Edit->setText(QStringLiteral("nothing"));
    MessageRecorder messages;
    QTest::mouseClick(form->Search_Button, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(form->Lucky_Button->isEnabled(), 20000);
    // The power notice comes first, then the nothing-found message once the search ends empty.
    QCOMPARE(messages.texts(), (QStringList{kPowerNotice, kNoResult}));
    QCOMPARE(form->statusText(), kNoResult);
    QVERIFY(form->items().empty());
}

// ---- Scrolling and the small extras --------------------------------------------------

void MainFormTest::mouseWheelScrollsList()
{
    FakeBackend backend;
    // Eleven elements give ten panels, more than the box can show at once.
    backend.setSearchReply(serviceReply(11));
    const auto form = shownForm();
    form->Search_Edit->setText(QStringLiteral("many"));
    QTest::mouseClick(form->Search_Button, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(form->Lucky_Button->isEnabled(), 20000);
    QTRY_VERIFY(form->Main_ScrollBar->isVisible()); // ten panels are taller than the box
    // The list's own bar is 19 pixels wide, which matches the 475 - 6 bound of the size labels
    // above.
    QCOMPARE(form->Main_ScrollBar->width(), 19);

    QWidget* viewport = form->Main_ScrollBox->viewport();
    // Sends one wheel step of `delta` to the middle of the viewport; a negative delta turns toward
    // the user and scrolls down.
    const auto turn = [&](int delta) {
        const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
    };
    // A turn up at the top is clamped and leaves the bar at 0.
    turn(120); // away from the user at the top: stays at the top
    QCOMPARE(form->Main_ScrollBar->value(), 0);
    turn(-120);
    // Each 120 of delta moves the list by 120 pixels: 0 then 120, then -240 adds 240 to reach 360,
    // then 120 back gives 240.
    QCOMPARE(form->Main_ScrollBar->value(), 120);
    turn(-240);
    QCOMPARE(form->Main_ScrollBar->value(), 360);
    turn(120);
    QCOMPARE(form->Main_ScrollBar->value(), 240);
    // Twenty more steps ask for 2400 pixels, beyond the end, so the bar stops at its maximum.
    for (int i = 0; i < 20; ++i) {
        turn(-120);
    }
    QCOMPARE(form->Main_ScrollBar->value(), form->Main_ScrollBar->maximum());
}

void MainFormTest::updaterGetsPathAsOneArgument()
{
    const QString tool = zorvane::platform::programFolder() + QStringLiteral("/Bremupd");
    const QString output = zorvane::platform::programFolder() + QStringLiteral("/updater-args.txt");
    // Output left from an earlier run is removed so its presence below proves this run wrote it.
    QFile::remove(output);
    const auto form = shownForm();
    MessageRecorder messages;

    // Without the tool nothing happens.
    QFile::remove(tool);
    // A click on the prompt label starts the updater tool when it exists.
    QTest::mouseClick(form->Search_Label, Qt::LeftButton);
    // A short wait lets any wrongly started process write its file before the check.
    QTest::qWait(200);
    QVERIFY(!QFile::exists(output));
    QCOMPARE(messages.texts(), QStringList());

    // With it, our path and the version arrive as two arguments.
    {
        QFile script(tool);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script writes each argument on its own line to a temporary file and renames it into
        // place, so the file is seen only once complete.
        script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0-out.tmp\" && mv \"$0-out.tmp\" \"" +
                     output.toUtf8() + "\"\n");
    }
    // Owner-only read, write and execute so the window can start the script.
    QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QTest::mouseClick(form->Search_Label, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(output), 10000);
    QFile result(output);
    QVERIFY(result.open(QIODevice::ReadOnly));
    // Two lines: the program path and "1.0", showing the path arrived whole as one argument even
    // if it holds spaces.
    QCOMPARE(QString::fromUtf8(result.readAll()),
             zorvane::platform::programPath() + QStringLiteral("\n1.0\n"));
    QFile::remove(tool);
    QFile::remove(output);
    QCOMPARE(messages.texts(), QStringList());
}

void MainFormTest::copyrightNotice()
{
    const auto form = shownForm();
    MessageRecorder messages(QStringLiteral("message_box"));
    QTest::mouseClick(form->CopyRight_Label, Qt::LeftButton);
    QCOMPARE(messages.texts().size(), 1);
    QVERIFY(messages.texts().first().contains(QStringLiteral("版权所有")));
}

void MainFormTest::forumLinkOpensServiceRoot()
{
    FakeBackend backend;
    UrlRecorder browser;
    // The http handler routes the window's open request to the recorder's open slot.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser, "open");
    const auto form = shownForm();
    MessageRecorder messages;
    QTest::mouseClick(form->BBS_Link_Label, Qt::LeftButton);
    // The handler is removed right after the click so no later case opens through a recorder that
    // no longer exists.
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    // One open of the service's root address, with the trailing slash.
    QCOMPARE(browser.urls, QList<QUrl>{QUrl(QString::fromLatin1(backend.serviceUrl() + "/"))});
    QCOMPARE(messages.texts(), QStringList());
}

void MainFormTest::forumLinkThatCannotOpenIsTold_data()
{
    // What is on the PATH, in a folder of its own; no browser named in the environment.
    QTest::addColumn<QByteArray>("opener");
    // An empty PATH folder leaves nothing that opens web addresses.
    QTest::newRow("no program opens web addresses") << QByteArray();
    // An xdg-open is present but cannot run, because its interpreter line names a program that
    // does not exist.
    QTest::newRow("xdg-open that cannot start") << QByteArray("#!/nonexistent/interpreter\n");
}

void MainFormTest::forumLinkThatCannotOpenIsTold()
{
    QFETCH(QByteArray, opener);
    FakeBackend backend;
    const QTemporaryDir programs;
    // Only the second row writes a file; the first leaves the folder empty.
    if (!opener.isNull()) {
        QFile xdgOpen(programs.filePath(QStringLiteral("xdg-open")));
        QVERIFY(xdgOpen.open(QIODevice::WriteOnly));
        xdgOpen.write(opener);
        xdgOpen.close();
        QVERIFY(xdgOpen.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    // PATH names only the temporary folder, and both browser variables are set empty, so no opener
    // can be found elsewhere.
    const ScopedVariable path("PATH", QFile::encodeName(programs.path()));
    const ScopedVariable browser("BROWSER", QByteArray());
    const ScopedVariable defaultBrowser("DEFAULT_BROWSER", QByteArray());
    const auto form = shownForm();
    const QString forum = QString::fromLatin1(backend.serviceUrl() + "/");
    // The error line expected for this forum address; it is counted before and after the click.
    const QByteArray logNeedle = "cannot open the forum in a browser: " + forum.toUtf8();
    const int logged = zorvane::testkit::countErrorLogLines(logNeedle);

    MessageRecorder messages(QStringLiteral("main_form_forum_not_opened"));
    QTest::mouseClick(form->BBS_Link_Label, Qt::LeftButton);
    QCOMPARE(
        messages.texts(),
        QStringList{QStringLiteral("无法打开浏览器访问论坛，请复制下面的地址到浏览器中打开：\n") +
                    forum});
    // The recorded box lets its text be selected so the shown address can be copied.
    QVERIFY(messages.seen().front().selectable); // the address can be copied from the box
    QCOMPARE(zorvane::testkit::countErrorLogLines(logNeedle), logged + 1);
}

int main(int argc, char** argv)
{
    // The program's own application object is made before any case, since the cases create
    // widgets.
    zorvane::platform::Application app(argc, argv);
    MainFormTest test;
    // Runs each private slot of the test object as a case, with the command line choosing cases
    // and output.
    return QTest::qExec(&test, argc, argv);
}

#include "MainFormTest.moc"
