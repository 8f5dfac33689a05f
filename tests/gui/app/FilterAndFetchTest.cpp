// SPDX-License-Identifier: GPL-3.0-or-later
// The filter line above the result list and fetching every address at once, on the real
// widgets: Ctrl+F, names matched without regard to letter case and character width, the
// size bounds and their errors, the count in the status line, the filter applied after a
// pause in typing or at once on Enter, results arriving while a filter is set; the fetch of all
// addresses two at a time against a loopback site, with its progress, its failures on their panels,
// and Esc stopping it.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include "AppTestSupport.h"
#include "ListTestSupport.h"
#include "gui/app/ItemAddressEdit.h"
#include "gui/app/MainForm.h"
#include "gui/platform/Application.h"
#include "support/gui/Typing.h"

namespace {

constexpr qint64 kMiB = 1024 * 1024;

const QList<ServiceResult> kMixed{
    {QStringLiteral("Alpha 1080p.mkv"),
     link(QStringLiteral("Alpha 1080p.mkv"), 2048 * kMiB, QStringLiteral("A1")), 2048 * kMiB},
    {QStringLiteral("ＢＥＴＡ２ 国语.avi"),
     link(QStringLiteral("ＢＥＴＡ２ 国语.avi"), 700 * kMiB, QStringLiteral("B2")), 700 * kMiB},
    {QStringLiteral("星河 Gamma.rar"),
     link(QStringLiteral("星河 Gamma.rar"), 5 * kMiB, QStringLiteral("C3")), 5 * kMiB},
    {QStringLiteral("delta 星河.iso"),
     link(QStringLiteral("delta 星河.iso"), 4500 * kMiB, QStringLiteral("D4")), 4500 * kMiB},
};

/// The names of the panels shown (not filtered out), from the top down.
QStringList shownNames(const TMainForm& form)
{
    QStringList names;
    for (const QFrame* panel : panelsTopDown(form)) {
        if (!panel->isHidden()) {
            names << part<QLabel>(*panel, "ItemNameShowLabel")->property("fullText").toString();
        }
    }
    return names;
}

/// Replaces the text of `box` by typing, as the user does.
void typeInto(QLineEdit* box, const QString& text)
{
    zorvane::testing::retype(*box, text);
}

QString detailPage(const QString& link)
{
    return QStringLiteral("<html><body><p>下载：</p><a href=\"%1\">%1</a></body></html>").arg(link);
}

/// Powerful results 1…count whose detail pages are /detail/<i>.html of `backend`'s site.
void fillPowerfulFrom(TMainForm& form, const FakeBackend& backend, int count)
{
    QList<SiteResult> results;
    for (int i = 1; i <= count; ++i) {
        results.append(
            {QStringLiteral("结果 %1").arg(i),
             QString::fromUtf8(backend.siteUrl()) + QStringLiteral("/detail/%1.html").arg(i),
             QStringLiteral("文件大小：%1.00 MB").arg(i)});
    }
    fillPowerful(form, results);
}

QString addressIn(const QFrame& panel)
{
    return part<ItemAddressEdit>(panel, "ItemED2KShowEdit")->text();
}

} // namespace

class FilterAndFetchTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { closePopupsAndWaitForWorkers(); }

    void nameFilterIgnoresCaseAndWidth_data();
    void nameFilterIgnoresCaseAndWidth();
    void sizeBounds_data();
    void sizeBounds();
    void filterWaitsForAPauseInTyping();
    void filterHoldsForArrivingResultsAndTheSelection();
    void fetchAllTwoAtATime();
    void fetchAllOfTheSelectionAndStop();
};

void FilterAndFetchTest::nameFilterIgnoresCaseAndWidth_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("lower case finds upper") << "alpha" << QStringList{"Alpha 1080p.mkv"};
    QTest::newRow("half width finds full width")
        << "beta2" << QStringList{QStringLiteral("ＢＥＴＡ２ 国语.avi")};
    QTest::newRow("full width finds half width")
        << QStringLiteral("ＡＬＰＨＡ") << QStringList{"Alpha 1080p.mkv"};
    QTest::newRow("Chinese") << QStringLiteral("星河")
                             << QStringList{QStringLiteral("星河 Gamma.rar"),
                                            QStringLiteral("delta 星河.iso")};
    QTest::newRow("nothing matches") << "zeta" << QStringList{};
}

void FilterAndFetchTest::nameFilterIgnoresCaseAndWidth()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, shown);
    UserFolders folders;
    const auto form = activeForm();
    fillService(*form, kMixed);
    QCOMPARE(form->statusText(), QStringLiteral("共 4 个资源"));

    // Ctrl+F from anywhere in the window puts the keyboard in the filter line.
    QTest::keyClick(form->Search_Edit, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(form->Filter_Edit->hasFocus());
    zorvane::testing::typeInto(*form->Filter_Edit, typed);
    // The filter applies once typing pauses.
    QTRY_COMPARE(form->statusText(), QStringLiteral("显示 %1 / 共 4 个资源").arg(shown.size()));
    QCOMPARE(shownNames(*form), shown);
    QVERIFY(form->Filter_Edit->hasFocus()); // the keyboard stays in the line while it filters
    if (QTest::currentDataTag() == QLatin1String("Chinese")) {
        saveScreenshot(*form, QStringLiteral("filter_by_name"));
    }

    // The filter changes nothing stored: cleared, every result is back in its place.
    typeInto(form->Filter_Edit, QString());
    QTRY_COMPARE(form->statusText(), QStringLiteral("共 4 个资源"));
    QCOMPARE(shownNames(*form).size(), 4);
}

void FilterAndFetchTest::sizeBounds_data()
{
    QTest::addColumn<QString>("least");
    QTest::addColumn<QString>("most");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("status");
    const QStringList all{"Alpha 1080p.mkv", QStringLiteral("ＢＥＴＡ２ 国语.avi"),
                          QStringLiteral("星河 Gamma.rar"), QStringLiteral("delta 星河.iso")};
    QTest::newRow("at least 700M, the bound itself included")
        << "700M"
        << ""
        << QStringList{"Alpha 1080p.mkv", QStringLiteral("ＢＥＴＡ２ 国语.avi"),
                       QStringLiteral("delta 星河.iso")}
        << QStringLiteral("显示 3 / 共 4 个资源");
    QTest::newRow("at most 1G") << ""
                                << "1G"
                                << QStringList{QStringLiteral("ＢＥＴＡ２ 国语.avi"),
                                               QStringLiteral("星河 Gamma.rar")}
                                << QStringLiteral("显示 2 / 共 4 个资源");
    QTest::newRow("between, with decimals")
        << "1.5G"
        << "4.3g" << QStringList{"Alpha 1080p.mkv"} << QStringLiteral("显示 1 / 共 4 个资源");
    QTest::newRow("unreadable: told, not applied")
        << "lots"
        << "" << all << QStringLiteral("无法识别的大小：lots（可写 700M、4.5G 等）");
    QTest::newRow("crossed bounds: told, not applied")
        << "2G"
        << "1G" << all << QStringLiteral("最小大小大于最大大小！");
}

void FilterAndFetchTest::sizeBounds()
{
    QFETCH(QString, least);
    QFETCH(QString, most);
    QFETCH(QStringList, shown);
    QFETCH(QString, status);
    UserFolders folders;
    const auto form = activeForm();
    fillService(*form, kMixed);
    typeInto(form->FilterMinSize_Edit, least);
    typeInto(form->FilterMaxSize_Edit, most);
    QTRY_COMPARE(form->statusText(), status);
    QCOMPARE(shownNames(*form), shown);
    const bool error = !status.startsWith(QStringLiteral("显示"));
    QCOMPARE(form->FilterMinSize_Edit->property("unreadable").toBool(), error);
    if (error) {
        saveScreenshot(*form, QStringLiteral("filter_size_error_") +
                                  QString::number(QTest::currentDataTag()[0] == 'u'));
    }
}

void FilterAndFetchTest::filterWaitsForAPauseInTyping()
{
    UserFolders folders;
    const auto form = activeForm();
    fillService(*form, kMixed);
    const QStringList all = shownNames(*form);
    QCOMPARE(all.size(), 4);

    // Keystrokes alone filter nothing: a long list would make typing stutter. The filter
    // applies once typing pauses.
    typeInto(form->Filter_Edit, QStringLiteral("星河"));
    QCOMPARE(shownNames(*form), all);
    QCOMPARE(form->statusText(), QStringLiteral("共 4 个资源"));
    QTRY_COMPARE(form->statusText(), QStringLiteral("显示 2 / 共 4 个资源"));
    QCOMPARE(shownNames(*form),
             (QStringList{QStringLiteral("星河 Gamma.rar"), QStringLiteral("delta 星河.iso")}));

    // Enter filters at once, in the name box and in the size boxes.
    typeInto(form->Filter_Edit, QStringLiteral("delta"));
    QTest::keyClick(form->Filter_Edit, Qt::Key_Return);
    QCOMPARE(shownNames(*form), QStringList{QStringLiteral("delta 星河.iso")});
    typeInto(form->Filter_Edit, QString());
    typeInto(form->FilterMinSize_Edit, QStringLiteral("2G"));
    QTest::keyClick(form->FilterMinSize_Edit, Qt::Key_Return);
    QCOMPARE(shownNames(*form),
             (QStringList{QStringLiteral("Alpha 1080p.mkv"), QStringLiteral("delta 星河.iso")}));
    QCOMPARE(form->statusText(), QStringLiteral("显示 2 / 共 4 个资源"));

    // So does the keyboard leaving the box: what the user turns to is already filtered.
    typeInto(form->FilterMinSize_Edit, QString());
    QTest::mouseClick(form->Search_Edit, Qt::LeftButton);
    QVERIFY(!form->FilterMinSize_Edit->hasFocus());
    QCOMPARE(shownNames(*form), all);
    QCOMPARE(form->statusText(), QStringLiteral("共 4 个资源"));

    // The window closes while a filter waits: closing takes the keyboard out of the box,
    // and the list that is going is not filtered any more.
    typeInto(form->Filter_Edit, QStringLiteral("alpha"));
}

void FilterAndFetchTest::filterHoldsForArrivingResultsAndTheSelection()
{
    UserFolders folders;
    const auto form = activeForm();
    typeInto(form->Filter_Edit, QStringLiteral("星河"));
    QTest::keyClick(form->Filter_Edit, Qt::Key_Return); // set at once
    fillService(*form, kMixed);                         // arrives while the filter is set
    QCOMPARE(shownNames(*form),
             (QStringList{QStringLiteral("星河 Gamma.rar"), QStringLiteral("delta 星河.iso")}));
    QCOMPARE(form->statusText(), QStringLiteral("显示 2 / 共 4 个资源"));

    // Ctrl+A and Ctrl+C take the results shown only.
    QFrame* shownPanel = panelNamed(*form, QStringLiteral("星河 Gamma.rar"));
    QTest::mouseClick(shownPanel, Qt::LeftButton, {}, QPoint(5, 50));
    QWidget* list = form->findChild<QWidget*>(QStringLiteral("Main_ScrollBoxContent"));
    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(form->selectedPanels().size(), std::size_t(2));
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(),
             kMixed[2].ed2k + QLatin1Char('\n') + kMixed[3].ed2k);
    // The keys walk the results shown.
    QTest::keyClick(list, Qt::Key_Home);
    QCOMPARE(form->currentPanel(), shownPanel);
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(form->currentPanel(), panelNamed(*form, QStringLiteral("delta 星河.iso")));

    // Copy all copies what is shown.
    MessageRecorder boxes;
    choose(openMenu(*form, form->Main_ScrollBox->viewport()), "CopyAllAction");
    QCOMPARE(QGuiApplication::clipboard()->text(),
             kMixed[2].ed2k + QLatin1Char('\n') + kMixed[3].ed2k);

    // A narrower filter lets the hidden ones out of the selection.
    typeInto(form->Filter_Edit, QStringLiteral("delta"));
    QTRY_COMPARE(form->selectedPanels(),
                 (std::vector<QFrame*>{panelNamed(*form, QStringLiteral("delta 星河.iso"))}));
}

void FilterAndFetchTest::fetchAllTwoAtATime()
{
    UserFolders folders;
    FakeBackend backend;
    auto gate = std::make_shared<Gate>();
    for (int i = 1; i <= 5; ++i) {
        const QString page = i == 4 ? QStringLiteral("<html><body>没有链接</body></html>")
                                    : detailPage(link(QStringLiteral("f%1.avi").arg(i), 100 + i,
                                                      QStringLiteral("H%1").arg(i)));
        backend.setDetailPage(QStringLiteral("/detail/%1.html").arg(i), page, gate);
    }
    const auto form = activeForm();
    fillPowerfulFrom(*form, backend, 5);
    const std::vector<QFrame*> panels = panelsTopDown(*form);

    QMenu* menu = openMenu(*form, form->Main_ScrollBox->viewport());
    QVERIFY(menu);
    choose(menu, "FetchAllAction");
    QCOMPARE(form->statusText(), QStringLiteral("正在获取下载地址（0/5）"));
    QCOMPARE(form->Search_Button->text(), QStringLiteral("停止"));
    // Two detail pages asked for at a time; never a third while they are held.
    QTRY_COMPARE_WITH_TIMEOUT(gate->waiting(), 2, 20000);
    QTest::qWait(200);
    QCOMPARE(gate->waiting(), 2);
    int fetching = 0;
    for (const QFrame* panel : panels) {
        fetching += part<QPushButton>(*panel, "ItemGetAddressButton")->text() ==
                    QStringLiteral("正在获取...");
    }
    QCOMPARE(fetching, 2);
    saveScreenshot(*form, QStringLiteral("fetch_all_running"));

    gate->open();
    QTRY_COMPARE_WITH_TIMEOUT(form->statusText(), QStringLiteral("已获取 4 个下载地址，1 个失败"),
                              20000);
    QCOMPARE(form->Search_Button->text(), QStringLiteral("搜索"));
    for (int i : {0, 1, 2, 4}) {
        QVERIFY2(
            addressIn(*panels[static_cast<std::size_t>(i)]).startsWith(QStringLiteral("ed2k://")),
            qPrintable(QString::number(i)));
    }
    // The one without a link says so on its own panel.
    auto* failed = part<ItemAddressEdit>(*panels[3], "ItemED2KShowEdit");
    QVERIFY(failed->text().isEmpty());
    QCOMPARE(failed->placeholderText(), QStringLiteral("获取下载地址失败：详情页中没有下载地址"));
    form->Main_ScrollBox->ensureWidgetVisible(panels[3], 0, 0);
    saveScreenshot(*form, QStringLiteral("fetch_all_done"));
    // It still says so once the list was sorted (its panel built anew).
    choose(openMenu(*form, form->Main_ScrollBox->viewport()), "SortByNameAction");
    QFrame* sorted = panelNamed(*form, QStringLiteral("结果 4"));
    QVERIFY(sorted);
    QCOMPARE(part<ItemAddressEdit>(*sorted, "ItemED2KShowEdit")->placeholderText(),
             QStringLiteral("获取下载地址失败：详情页中没有下载地址"));

    // Copy all now has the addresses to work with.
    MessageRecorder boxes;
    choose(openMenu(*form, form->Main_ScrollBox->viewport()), "CopyAllAction");
    QCOMPARE(QGuiApplication::clipboard()->text().split(QLatin1Char('\n')).size(), 4);
}

void FilterAndFetchTest::fetchAllOfTheSelectionAndStop()
{
    UserFolders folders;
    FakeBackend backend;
    auto gate = std::make_shared<Gate>();
    for (int i = 1; i <= 6; ++i) {
        backend.setDetailPage(QStringLiteral("/detail/%1.html").arg(i),
                              detailPage(link(QStringLiteral("f%1.avi").arg(i), 100 + i,
                                              QStringLiteral("H%1").arg(i))),
                              gate);
    }
    const auto form = activeForm();
    fillPowerfulFrom(*form, backend, 6);
    const std::vector<QFrame*> panels = panelsTopDown(*form);
    QTest::mouseClick(panels[1], Qt::LeftButton, {}, QPoint(5, 50));
    QTest::mouseClick(panels[5], Qt::LeftButton, Qt::ShiftModifier, QPoint(5, 50)); // 2 to 6

    choose(openMenu(*form, panels[3], QContextMenuEvent::Mouse, QPoint(5, 50)), "FetchAllAction");
    QCOMPARE(form->statusText(), QStringLiteral("正在获取下载地址（0/5）"));
    QTRY_COMPARE_WITH_TIMEOUT(gate->waiting(), 2, 20000);

    // Esc stops it: nothing more is asked for; the two in flight still fill their panels.
    QTest::keyClick(form.get(), Qt::Key_Escape);
    QCOMPARE(form->statusText(), QStringLiteral("已停止获取下载地址（已获取 0 个）"));
    QCOMPARE(form->Search_Button->text(), QStringLiteral("搜索"));
    gate->open();
    QTRY_VERIFY_WITH_TIMEOUT(!addressIn(*panels[1]).isEmpty() && !addressIn(*panels[2]).isEmpty(),
                             20000);
    waitForWorkers();
    QVERIFY(addressIn(*panels[0]).isEmpty()); // not selected
    for (int i = 3; i < 6; ++i) {
        QVERIFY(addressIn(*panels[static_cast<std::size_t>(i)]).isEmpty()); // never asked for
    }
}

int main(int argc, char** argv)
{
    zorvane::platform::Application app(argc, argv);
    FilterAndFetchTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "FilterAndFetchTest.moc"
