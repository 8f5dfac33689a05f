// SPDX-License-Identifier: GPL-3.0-or-later
// What the main window remembers between runs, on the real widgets: closed with a size,
// a place, the powerful search mode and the list ordered smallest first, the next window
// opens the same way and orders a new reply as chosen; without a settings file it opens
// at its designed size in normal search mode.

#include <QFile>
#include <QRadioButton>
#include <QScrollArea>
#include <QSettings>
#include <QTest>

#include "AppTestSupport.h"
#include "ListTestSupport.h"
#include "core/common/ClientSettings.h"
#include "gui/app/MainForm.h"
#include "gui/app/RadioGroup.h"
#include "gui/platform/Application.h"

namespace {

const QList<ServiceResult> kThree{
    {QStringLiteral("中.avi"), link(QStringLiteral("中.avi"), 2048, QStringLiteral("B2")), 2048},
    {QStringLiteral("大.mkv"), link(QStringLiteral("大.mkv"), 734003200, QStringLiteral("A1")),
     734003200},
    {QStringLiteral("小.rar"), link(QStringLiteral("小.rar"), 5, QStringLiteral("C3")), 5},
};

} // namespace

class RememberedStateTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { waitForWorkers(); }
    void firstStartUsesTheDesign();
    void nextStartOpensAsLeft();
};

void RememberedStateTest::firstStartUsesTheDesign()
{
    UserFolders folders;
    const auto form = shownForm();
    QCOMPARE(form->size(), QSize(494, 371));
    QCOMPARE(form->MainRadioGroup->ItemIndex(), 0);
    QVERIFY(!QFile::exists(zorvane::ClientSettings::path())); // nothing written by opening
}

void RememberedStateTest::nextStartOpensAsLeft()
{
    UserFolders folders;
    FakeBackend backend;
    const QRect placed(QPoint(120, 90), QSize(760, 540));
    {
        const auto form = activeForm();
        form->setGeometry(placed);
        QTRY_COMPARE(form->geometry(), placed);
        QTest::mouseClick(form->MainRadioGroup->findChildren<QRadioButton*>().at(1),
                          Qt::LeftButton);
        QCOMPARE(form->MainRadioGroup->ItemIndex(), 1);
        fillService(*form, kThree);
        choose(openMenu(*form, form->Main_ScrollBox->viewport()), "SortBySizeAction");
        choose(openMenu(*form, form->Main_ScrollBox->viewport()), "SortBySizeAction");
        QCOMPARE(form->statusText(), QStringLiteral("按大小排序（从小到大）"));
        form->close(); // as the user closes it
    }
    const QSettings saved(zorvane::ClientSettings::path(), QSettings::IniFormat);
    QCOMPARE(saved.value(QStringLiteral("window/searchMode")).toInt(), 1);
    QCOMPARE(saved.value(QStringLiteral("window/order")).toString(), QStringLiteral("bySize"));

    const auto form = activeForm();
    QCOMPARE(form->size(), placed.size());
    QCOMPARE(form->MainRadioGroup->ItemIndex(), 1);
    saveScreenshot(*form, QStringLiteral("remembered_window"));

    // A new reply comes in the order last chosen: smallest first.
    searchService(*form, backend, kThree);
    QCOMPARE(namesTopDown(*form), (QStringList{QStringLiteral("小.rar"), QStringLiteral("中.avi"),
                                               QStringLiteral("大.mkv")}));
    QCOMPARE(form->statusText(), QStringLiteral("共 3 个资源"));
}

int main(int argc, char** argv)
{
    zorvane::platform::Application app(argc, argv);
    RememberedStateTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "RememberedStateTest.moc"
