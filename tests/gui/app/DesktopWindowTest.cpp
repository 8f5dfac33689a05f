// SPDX-License-Identifier: GPL-3.0-or-later
// The main window on a desktop with a window manager, as users see it: test.sh runs the
// widget tests under Openbox (tests/support/x-session.sh). The manager frames and
// activates the window, maximizes it to the screen's work area and back, keeps it at its
// least size when something else resizes it, and the keys typed on the X display reach
// the keyword box. The window, the manager and the keys are real; only the search service
// is a loopback fake.

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

#include "AppTestSupport.h"
#include "ListTestSupport.h"
#include "gui/app/MainForm.h"
#include "gui/app/ElidedLabel.h"
#include "gui/platform/Application.h"
#include "gui/platform/SkinEdit.h"

namespace {

/// How a tool run on the X display ended.
struct ToolRun
{
    bool finished = false; ///< it started and ended in time
    int exitCode = -1;
    QByteArray output; ///< standard output and error
};

/// Runs `program` with `arguments` on the test's display and waits for it (bounded).
ToolRun runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    ToolRun run;
    run.finished = process.waitForStarted(10000) && process.waitForFinished(20000);
    if (!run.finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    run.exitCode = process.exitCode();
    run.output = process.readAll();
    return run;
}

/// Name of the window manager in charge of the display, or an empty text when there is
/// none: the root window names the manager's check window, which carries its name.
QString windowManagerName()
{
    const ToolRun root =
        runTool(QStringLiteral("xprop"),
                {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
    const int at = root.output.indexOf("window id # ");
    if (!root.finished || root.exitCode != 0 || at < 0) {
        return {};
    }
    const QString check = QString::fromLatin1(root.output.mid(at + 12).trimmed());
    const ToolRun named = runTool(QStringLiteral("xprop"),
                                  {QStringLiteral("-id"), check, QStringLiteral("_NET_WM_NAME")});
    const int first = named.output.indexOf('"');
    const int last = named.output.lastIndexOf('"');
    return first < 0 || last <= first
               ? QString()
               : QString::fromUtf8(named.output.mid(first + 1, last - first - 1));
}

QString numberedReply(int results)
{
    QString reply = QStringLiteral("[{\"info\":\"head\"}");
    for (int i = 1; i <= results; ++i) {
        reply +=
            QStringLiteral(",{\"DIT_NAME\":\"电影 %1.avi\",\"DIT_ED2K\":\"ed2k://|file|m%1.avi|"
                           "%2|HASH%1|/\",\"DIT_SIZE\":\"%2\"}")
                .arg(i)
                .arg(1536 * i);
    }
    return reply + QLatin1Char(']');
}

/// Where the window stands on the screen with the manager's frame, as the manager says now
/// (_NET_FRAME_EXTENTS). QWidget::frameGeometry() keeps the frame it saw at the window's
/// last move or resize, which lags when the manager changes the frame afterwards (as it
/// does on maximizing).
QRect framed(const QWidget& window)
{
    return window.windowHandle()->frameGeometry();
}

/// Every size a widget was given, in order.
class SizeLog : public QObject
{
public:
    explicit SizeLog(QWidget& widget) { widget.installEventFilter(this); }
    QList<QSize> sizes;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize) {
            sizes << static_cast<QResizeEvent*>(event)->size();
        }
        return QObject::eventFilter(watched, event);
    }
};

const QSize kDesignedSize(494, 371);
constexpr int kTopBarHeight = 49;
constexpr int kBottomBarHeight = 19;

} // namespace

class DesktopWindowTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup() { waitForWorkers(); }

    void shownWindowIsFramedAndActive();
    void maximizedWindowFillsTheWorkArea();
    void managerKeepsTheLeastSize();
    void typedKeysReachTheKeywordBox();
    void realMouseAndKeysSelectCopyAndOpenTheMenu();
};

void DesktopWindowTest::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    const QString manager = windowManagerName();
    QVERIFY2(!manager.isEmpty(),
             "no window manager runs on this display: run the widget tests under "
             "tests/support/x-session.sh, as test.sh does");
    qInfo("window manager: %s", qPrintable(manager));
}

void DesktopWindowTest::shownWindowIsFramedAndActive()
{
    const auto form = shownForm();
    // A new window gets the keyboard without anyone asking, as on a desktop.
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QCOMPARE(QGuiApplication::focusWindow(), form->windowHandle());
    // The manager put a frame around it: a title bar above, and it keeps the designed
    // size inside it, the whole frame on the screen.
    QTRY_VERIFY(framed(*form).top() < form->geometry().top());
    QVERIFY(framed(*form).contains(form->geometry()));
    QCOMPARE(form->size(), kDesignedSize);
    QVERIFY(form->screen()->availableGeometry().contains(framed(*form)));
}

void DesktopWindowTest::maximizedWindowFillsTheWorkArea()
{
    FakeBackend backend;
    backend.setSearchReply(numberedReply(3));
    const auto form = activeForm();
    form->Search_Edit->setText(QStringLiteral("abc"));
    QTest::mouseClick(form->Search_Button, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(form->Lucky_Button->isEnabled(), 20000);
    QCOMPARE(form->items().size(), std::size_t(3));
    const QRect workArea = form->screen()->availableGeometry();
    QVERIFY(workArea.width() > kDesignedSize.width() && workArea.height() > kDesignedSize.height());

    form->showMaximized();

    // The manager gives the window, frame and all, the screen's work area.
    QTRY_VERIFY(form->isMaximized());
    QTRY_COMPARE(framed(*form), workArea);
    QVERIFY(workArea.contains(form->geometry()));
    const int w = form->width();
    const int h = form->height();
    QVERIFY(w > kDesignedSize.width() && h > kDesignedSize.height());
    // The bars keep their heights; the list takes all the extra room.
    QCOMPARE(form->TopPanel->geometry(), QRect(0, 0, w, kTopBarHeight));
    QCOMPARE(form->ContentPanel->geometry(),
             QRect(0, kTopBarHeight, w, h - kTopBarHeight - kBottomBarHeight));
    // The filter line across the top of the list's room, the list below it.
    const int filter = form->FilterPanel->height();
    QCOMPARE(form->FilterPanel->geometry(), QRect(0, 0, w, filter));
    QCOMPARE(form->Main_ScrollBox->geometry(),
             form->ContentPanel->rect().adjusted(0, filter, 0, 0));
    QTRY_VERIFY(!form->Main_ScrollBar->isVisible()); // three results fit
    QTRY_COMPARE(form->Main_ScrollBox->viewport()->width(), w);
    for (const QFrame* panel : form->items()) {
        QTRY_COMPARE(panel->width(), w);
    }
    // The bottom bar sits at the bottom of the window, on the screen, its status line
    // across all but the links' room.
    QCOMPARE(form->BottomPanel->geometry(), QRect(0, h - kBottomBarHeight, w, kBottomBarHeight));
    QCOMPARE(form->BottomPanel->mapToGlobal(QPoint(0, kBottomBarHeight)).y(),
             form->geometry().bottom() + 1);
    QCOMPARE(form->MainStatusPanel->width(), w - form->Bottom_Right_Panel->width());
    QCOMPARE(form->statusText(), QStringLiteral("共 3 个资源"));
    // The whole screen, the manager's frame included.
    QVERIFY(!saveScreenshot(form->screen()->grabWindow(0), QStringLiteral("desktop_main_maximized"))
                 .isEmpty());

    // Restored, it gets its earlier size back.
    form->showNormal();
    QTRY_VERIFY(!form->isMaximized());
    QTRY_COMPARE(form->size(), kDesignedSize);
    QCOMPARE(form->BottomPanel->geometry(), QRect(0, kDesignedSize.height() - kBottomBarHeight,
                                                  kDesignedSize.width(), kBottomBarHeight));
}

void DesktopWindowTest::managerKeepsTheLeastSize()
{
    const auto form = activeForm();
    const SizeLog log(*form);
    const QString window = QString::number(form->winId());

    // Resized from outside (as another program or the user's pointer asks the manager),
    // the window gets what was asked while it is not below its least size...
    ToolRun resize =
        runTool(QStringLiteral("xdotool"), {QStringLiteral("windowsize"), window,
                                            QStringLiteral("800"), QStringLiteral("600")});
    QVERIFY2(resize.finished && resize.exitCode == 0, resize.output.constData());
    QTRY_COMPARE(form->size(), QSize(800, 600));
    QCOMPARE(form->ContentPanel->height(), 600 - kTopBarHeight - kBottomBarHeight);

    // ... and never less: asked for less, it gets its least size, and no smaller size on
    // the way.
    resize = runTool(QStringLiteral("xdotool"), {QStringLiteral("windowsize"), window,
                                                 QStringLiteral("300"), QStringLiteral("200")});
    QVERIFY2(resize.finished && resize.exitCode == 0, resize.output.constData());
    QTRY_COMPARE(form->size(), kDesignedSize);
    for (const QSize& size : log.sizes) {
        QVERIFY2(size.width() >= kDesignedSize.width() && size.height() >= kDesignedSize.height(),
                 qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height())));
    }
    QCOMPARE(form->BottomPanel->geometry(), QRect(0, kDesignedSize.height() - kBottomBarHeight,
                                                  kDesignedSize.width(), kBottomBarHeight));
}

void DesktopWindowTest::typedKeysReachTheKeywordBox()
{
    FakeBackend backend;
    backend.setSearchReply(numberedReply(1));
    const auto form = activeForm();
    form->Search_Edit->setFocus();

    // Typed on the X display, the keys go to the active window's keyword box, and Enter
    // there starts the search.
    const ToolRun typed =
        runTool(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("--delay"),
                                            QStringLiteral("20"), QStringLiteral("Movie 42")});
    QVERIFY2(typed.finished && typed.exitCode == 0, typed.output.constData());
    QTRY_COMPARE(form->Search_Edit->text(), QStringLiteral("Movie 42"));
    const ToolRun enter =
        runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    QVERIFY2(enter.finished && enter.exitCode == 0, enter.output.constData());
    QTRY_COMPARE_WITH_TIMEOUT(backend.searchKeywords(), QStringList{QStringLiteral("Movie42")},
                              20000);
    QTRY_VERIFY_WITH_TIMEOUT(form->Lucky_Button->isEnabled(), 20000);
    QCOMPARE(form->items().size(), std::size_t(1));
}

void DesktopWindowTest::realMouseAndKeysSelectCopyAndOpenTheMenu()
{
    FakeBackend backend;
    backend.setSearchReply(numberedReply(4));
    const auto form = activeForm();
    form->Search_Edit->setText(QStringLiteral("电影"));
    QTest::mouseClick(form->Search_Button, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(form->Lucky_Button->isEnabled(), 20000);
    settleLayout();
    const std::vector<QFrame*> panels = panelsTopDown(*form);
    QCOMPARE(panels.size(), std::size_t(4));
    const auto xdotool = [](const QStringList& arguments) {
        const ToolRun run = runTool(QStringLiteral("xdotool"), arguments);
        return run.finished && run.exitCode == 0;
    };

    // A click of the X pointer on the top result, then Shift+Down twice on the keyboard.
    const QPoint spot = panels[0]->mapToGlobal(QPoint(5, 50));
    QVERIFY(xdotool({QStringLiteral("mousemove"), QString::number(spot.x()),
                     QString::number(spot.y()), QStringLiteral("click"), QStringLiteral("1")}));
    QTRY_COMPARE(form->selectedPanels(), (std::vector<QFrame*>{panels[0]}));
    QVERIFY(xdotool(
        {QStringLiteral("key"), QStringLiteral("shift+Down"), QStringLiteral("shift+Down")}));
    QTRY_COMPARE(form->selectedPanels(), (std::vector<QFrame*>{panels[0], panels[1], panels[2]}));
    QCOMPARE(form->currentPanel(), panels[2]);

    // Ctrl+C copies the three addresses, one per line.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+c")}));
    QTRY_COMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("ed2k://|file|m1.avi|1536|HASH1|/\n"
                                "ed2k://|file|m2.avi|3072|HASH2|/\n"
                                "ed2k://|file|m3.avi|4608|HASH3|/"));

    // The context-menu key, pressed on the X keyboard, opens the menu at the current result.
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Menu")}));
    QTRY_VERIFY(form->resultMenu() && form->resultMenu()->isVisible());
    QMenu* menu = form->resultMenu();
    const QRect current(panels[2]->mapToGlobal(QPoint()), panels[2]->size());
    QVERIFY2(current.contains(menu->geometry().topLeft()),
             qPrintable(QStringLiteral("menu at %1,%2").arg(menu->x()).arg(menu->y())));
    QCOMPARE(menu->actions().first()->text(), QStringLiteral("复制所选地址"));
    saveWithPopup(*form, *menu, QStringLiteral("desktop_menu_key"));
    QVERIFY(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}));
    QTRY_VERIFY(!form->resultMenu());
}

int main(int argc, char** argv)
{
    zorvane::platform::Application app(argc, argv);
    DesktopWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "DesktopWindowTest.moc"
