// SPDX-License-Identifier: GPL-3.0-or-later
// The result panels on real widgets: how they stretch with the list, how a long name is
// shortened, the taken look, the contrast of every text against the panel, and the
// accessible names of their controls.

#include "gui/app/ResultPanel.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <tuple>
#include <vector>

#include <QAccessible>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QToolTip>

#include "AppTestSupport.h"
#include "gui/app/ItemAddressEdit.h"
#include "gui/app/ResultStack.h"
#include "gui/platform/Application.h"
#include "gui/platform/Skin.h"

namespace {

// Short enough to show whole at every width tested here: the ellipsis test expects it uncut both
// at the designed width and at 900 pixels.
const QString kShortName = QStringLiteral("第一部.mkv");
// Wider than the name's room at both the designed width and 900 pixels, so it is always cut with
// an ellipsis and shown whole in the tooltip.
const QString kLongName =
    QStringLiteral("[字幕组] 一部名字非常非常长的电视连续剧 第一季 全二十四集 "
                   "Very.Long.Series.Name.S01.Complete.1080p.WEB-DL.x264.AAC.Chinese.Subtitles."
                   "Extended.Edition.Remastered.With.Commentary.Tracks.And.Extras.mkv");
/// Too long for the designed width, short enough for a list 900 pixels wide.
const QString kMiddleName =
    QStringLiteral("一部名字很长的电影.The.Movie.With.A.Rather.Long.Title.2024.1080p.BluRay.mkv");

/// The right edge of the size text, and of the name's room, at the designed width.
constexpr int kDesignedRight = 475 - 6;

// A service result with a fixed ed2k address and size text. `taken` marks it taken while it is
// built, which is how a result taken in an earlier run arrives.
TResultPanelData serviceResult(const QString& name, bool taken = false)
{
    TResultPanelData data;
    data.Kind = ResultKind::Service;
    data.Name = name;
    data.Address = QStringLiteral("ed2k://|file|a.mkv|1536|0123456789ABCDEF0123456789ABCDEF|/");
    // The trailing space is part of the data. The panel's accessible name is expected as "1.50 KB"
    // without it, and 1536 bytes in the address is 1536 / 1024 = 1.50 KB.
    data.SizeText = QStringLiteral("1.50 KB ");
    data.Taken = taken;
    return data;
}

// A powerful result has no address, only a detail URL. Its size text has a thousands separator and
// is expected verbatim in the panel's accessible name.
TResultPanelData powerfulResult(const QString& name)
{
    TResultPanelData data;
    data.Kind = ResultKind::Powerful;
    data.Name = name;
    data.SizeText = QStringLiteral("1,234.56 KB");
    data.DetailUrl = QStringLiteral("http://127.0.0.1/detail/1.html");
    return data;
}

// Finds the panel's direct child named stem plus number; for n = 2 the name is the stem followed
// by "2". Direct children only, so a deeper widget of the same name is never returned; null when
// there is no such child.
template <typename T> T* part(const QFrame& panel, const char* stem, int n)
{
    return panel.findChild<T*>(QLatin1String(stem) + QString::number(n),
                               Qt::FindDirectChildrenOnly);
}

// With no accessible interface the name is empty, so the checks fail on an empty string instead of
// dereferencing null.
QString accessibleName(QWidget* widget)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

/// A list as the main window has it: a scroll area without a horizontal scroll bar whose
/// content, a ResultStack, takes the viewport's width.
class ListWindow
{
public:
    // The window starts at the designed width, 302 high. With zero margins and no frame, the
    // viewport is the window's width, less 19 when the vertical bar shows.
    ListWindow()
    {
        window.resize(kDesignedPanelWidth, 302);
        auto* layout = new QHBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        box = new QScrollArea(&window);
        box->setFrameShape(QFrame::NoFrame);
        // A resizable widget makes the ResultStack follow the viewport's width, which is what the
        // panels' widths are checked against.
        box->setWidgetResizable(true);
        box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        box->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // Fixed at 19 so the numbers are predictable: a 494 window gives a 475 viewport, a 900
        // window an 881 one.
        box->verticalScrollBar()->setFixedWidth(19); // the main window's bar
        layout->addWidget(box);
        stack = new ResultStack;
        box->setWidget(stack);
    }

    // Builds the panel on the page the stack chooses and puts it on top. `panels` keeps the order
    // of calls, not the order on screen, so panels[i] is the (i+1)th panel added whatever its
    // number.
    TResultPanelControls add(int n, const TResultPanelData& data)
    {
        TResultPanelControls controls = BuildResultPanel(stack->pageForNewPanel(), n, data);
        stack->putOnTop(controls.Panel);
        panels.push_back(controls);
        return controls;
    }

    // Callers wrap this in QVERIFY, since geometry checks on a window that never got exposed would
    // mean nothing.
    bool show()
    {
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }

    /// Resizes the window and lets the layouts follow.
    void setWidth(int width)
    {
        window.resize(width, window.height());
        settle();
    }

    // Three rounds, because a layout that resizes a child can post a new layout request for that
    // child's own layout. A single pass may stop before the innermost panels.
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        }
    }

    // The width every panel is expected to take.
    int viewportWidth() const { return box->viewport()->width(); }

    QWidget window;
    QScrollArea* box = nullptr;
    ResultStack* stack = nullptr;
    std::vector<TResultPanelControls> panels;
};

// ---- Contrast (WCAG 2) ---------------------------------------------------------------

double channel(double value)
{
    // Turns one sRGB channel in 0..1 into linear light, with the 0.03928 threshold of WCAG 2.
    return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& colour)
{
    // WCAG 2 relative luminance. Green weighs most, so pure green is far lighter than pure blue.
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // Lighter over darker, each plus 0.05, which gives 1..21. Black on white is (1 + 0.05) / (0 +
    // 0.05) = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

/// The lowest contrast of `text` over a background brush: every stop of a gradient counts.
double contrast(const QColor& text, const QBrush& background)
{
    // For a gradient every stop is tried and the worst one is kept. The start value of 21 is the
    // highest ratio possible, so any stop lowers it.
    if (const QGradient* gradient = background.gradient()) {
        double lowest = 21.0;
        for (const QGradientStop& stop : gradient->stops()) {
            lowest = std::min(lowest, contrast(text, stop.second));
        }
        return lowest;
    }
    return contrast(text, background.color());
}

/// The share of the pixels of two pictures of one size that differ by more than a little
/// (anti-aliasing) in any channel; a faint look such as the keyboard's focus frame counts.
double differingShare(const QImage& a, const QImage& b)
{
    // Both pictures are brought to one pixel format so that pixel() values compare channel by
    // channel. Pixels are read at the first picture's coordinates, and the callers compare the two
    // sizes first.
    const QImage first = a.convertToFormat(QImage::Format_RGB32);
    const QImage second = b.convertToFormat(QImage::Format_RGB32);
    int differing = 0;
    for (int y = 0; y < first.height(); ++y) {
        for (int x = 0; x < first.width(); ++x) {
            const QRgb p = first.pixel(x, y);
            const QRgb q = second.pixel(x, y);
            // A pixel counts only when some channel moves by more than 6. For example, 0x33
            // against 0x37 (4 apart) is ignored as anti-aliasing, while a focus frame shifts
            // channels further.
            if (std::abs(qRed(p) - qRed(q)) > 6 || std::abs(qGreen(p) - qGreen(q)) > 6 ||
                std::abs(qBlue(p) - qBlue(q)) > 6) {
                ++differing;
            }
        }
    }
    // The share is 0..1: 50 differing pixels of a 494 × 100 picture give about 0.001.
    return double(differing) / (first.width() * first.height());
}

/// A powerful result's panel in `state`, drawn under the skin's style sheet (as in any
/// window) or by the skin's style alone (as in the main window's list).
QImage panelPicture(bool sheet, const QString& state)
{
    // Each call builds its own window, so the sheet picture and the style picture never share
    // widgets or state.
    ListWindow list;
    if (!sheet) {
        zorvane::platform::skinByParts(list.window, {list.box->verticalScrollBar()});
    }
    const TResultPanelControls controls = list.add(1, powerfulResult(kShortName));
    // A null picture is the failure signal. The test checks isNull on both pictures before
    // comparing.
    if (!list.show()) {
        return {};
    }
    // The focus, hover and pressed states below act on an active window. A window that never
    // becomes active gives a null picture.
    list.window.activateWindow();
    if (!QTest::qWaitForWindowActive(&list.window)) {
        return {};
    }
    QFrame& panel = *controls.Panel;
    if (state == QLatin1String("selected")) {
        // The second argument is whether it is selected, the third whether it is current, so
        // "current" alone is (false, true).
        SetResultPanelSelected(panel, true, false);
    } else if (state == QLatin1String("selected and current")) {
        SetResultPanelSelected(panel, true, true);
    } else if (state == QLatin1String("current")) {
        SetResultPanelSelected(panel, false, true);
    } else if (state == QLatin1String("taken")) {
        SetResultPanelTaken(panel, 1, true);
    } else if (state == QLatin1String("fetching")) {
        SetResultPanelFetching(controls, true);
    } else if (state == QLatin1String("button focused")) {
        controls.CopyButton->setFocus(Qt::OtherFocusReason);
    } else if (state == QLatin1String("button focused by key")) {
        // Tabbed to from the copy button: the keyboard's focus frame inside the border too.
        controls.AddressEdit->setFocus(Qt::OtherFocusReason);
        // Tab goes from the address box to the copy button, and Tab again from there to the
        // thunder button. If focus did not land there, the tab order differs from what this state
        // depicts, and the picture is null.
        QTest::keyClick(controls.AddressEdit, Qt::Key_Tab);
        QTest::keyClick(controls.CopyButton, Qt::Key_Tab);
        if (!controls.ThunderButton->hasFocus()) {
            return {};
        }
    } else if (state == QLatin1String("address focused")) {
        controls.AddressEdit->setFocus(Qt::TabFocusReason);
    } else if (state == QLatin1String("button hovered")) {
        // The pointer moves through the display server: the button hears of it later.
        QTest::mouseMove(controls.ThunderButton, QPoint(5, 5));
        // Waits up to 5 s for the hover to arrive; a pointer that never reaches the button gives a
        // null picture.
        if (!QTest::qWaitFor([&] { return controls.ThunderButton->underMouse(); }, 5000)) {
            return {};
        }
    } else if (state == QLatin1String("button pressed")) {
        // The press is held across the grab below and released only after it, so the picture shows
        // the pressed face.
        QTest::mousePress(controls.ThunderButton, Qt::LeftButton, {}, QPoint(5, 5));
    }
    // Lets the style changes of the chosen state reach the layouts and be polished before the
    // grab.
    ListWindow::settle();
    // Only the panel is grabbed, so both pictures have the panel's size whatever the window around
    // it looks like.
    QImage picture = panel.grab().toImage();
    if (state == QLatin1String("button pressed")) {
        QTest::mouseRelease(controls.ThunderButton, Qt::LeftButton, {}, QPoint(5, 5));
    }
    return picture;
}

/// The tooltip of a long name, over a panel drawn under the skin's style sheet or by the
/// skin's style alone.
QImage tooltipPicture(bool sheet)
{
    // Called twice, for the sheet and for the style. Each call must leave no tooltip behind for
    // the next one.
    ListWindow list;
    if (!sheet) {
        zorvane::platform::skinByParts(list.window, {list.box->verticalScrollBar()});
    }
    const TResultPanelControls controls = list.add(1, serviceResult(kLongName));
    if (!list.show()) {
        return {};
    }
    // The long name is cut, so its label has the whole name as tooltip text to show.
    auto* name = part<QLabel>(*controls.Panel, ItemStem::NameLabel, 1);
    // Shown directly rather than by hovering, at a point inside the label, so the test needs no
    // wait for the tooltip delay.
    QToolTip::showText(name->mapToGlobal(QPoint(5, 5)), name->toolTip(), name);
    // The tooltip is a top-level window of its own, found by Qt's class name for it and by being
    // visible.
    const auto shownTip = [] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->inherits("QTipLabel") && window->isVisible()) {
                return window;
            }
        }
        return static_cast<QWidget*>(nullptr);
    };
    // Uses qWaitFor's default timeout; a tooltip that never shows yields a null picture.
    if (!QTest::qWaitFor([&] { return shownTip() != nullptr; })) {
        return {};
    }
    QImage picture = shownTip()->grab().toImage();
    // Hidden, waited out, and its deferred deletion flushed, so the second call's search cannot
    // find this tooltip window.
    QToolTip::hideText();
    QTest::qWaitFor([&] { return shownTip() == nullptr; });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return picture;
}

} // namespace

class ResultPanelTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void contrastFunctionMatchesKnownRatios();
    void panelsTakeTheListsWidth_data();
    void panelsTakeTheListsWidth();
    void stackLaysOutEveryPageForAnyWidth();
    void longNameEndsInEllipsisAndShowsWholeInTooltip();
    void longSizeStaysClearOfTheButtons_data();
    void longSizeStaysClearOfTheButtons();
    void takenLooksTheSameWhetherNowOrEarlier();
    void textsReadableOnThePanel();
    void controlsHaveAccessibleNames();
    void skinStyleDrawsPanelsAsTheSheetDoes_data();
    void skinStyleDrawsPanelsAsTheSheetDoes();
    void tooltipOfAPanelDrawnByTheStyleIsSkinned();
    void screenshots();
};

// The yardstick is checked first, so a failing contrast row points at the colours and not at this
// arithmetic.
void ResultPanelTest::contrastFunctionMatchesKnownRatios()
{
    // The test's own yardstick first: black on white is 21:1, a colour on itself 1:1.
    QCOMPARE(contrast(QColor(Qt::black), QColor(Qt::white)), 21.0);
    // A colour on itself is (L + 0.05) / (L + 0.05) = 1 for any luminance.
    QCOMPARE(contrast(QColor(0x2f, 0x31, 0x36), QColor(0x2f, 0x31, 0x36)), 1.0);
    // The old taken colour on the panel: about 3.2:1, which is too little.
    QVERIFY(std::abs(contrast(QColor(0x8c, 0x7d, 0x3c), QColor(0x2f, 0x31, 0x36)) - 3.17) < 0.01);
}

void ResultPanelTest::panelsTakeTheListsWidth_data()
{
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<int>("extraPanels"); // enough of them brings the scroll bar
    QTest::addColumn<int>("viewportWidth");
    // Four extra panels plus the two checked ones are enough to bring the scroll bar: 494 − 19 =
    // 475.
    QTest::newRow("designed, scroll bar shown") << 494 << 4 << 475;
    QTest::newRow("designed, no scroll bar") << 494 << 0 << 494;
    QTest::newRow("narrower") << 420 << 0 << 420;
    QTest::newRow("wide") << 900 << 0 << 900;
    // The same with the bar at 900: 900 − 19 = 881.
    QTest::newRow("wide, scroll bar shown") << 900 << 4 << 881;
}

void ResultPanelTest::panelsTakeTheListsWidth()
{
    QFETCH(int, windowWidth);
    QFETCH(int, extraPanels);
    QFETCH(int, viewportWidth);
    ListWindow list;
    // Numbered from 10 so they never clash with panels 1 and 2, which part() looks up by number.
    for (int i = 0; i < extraPanels; ++i) {
        list.add(10 + i, serviceResult(kShortName));
    }
    const TResultPanelControls service = list.add(1, serviceResult(kLongName));
    const TResultPanelControls powerful = list.add(2, powerfulResult(kShortName));
    QVERIFY(list.show());
    list.setWidth(windowWidth);
    QCOMPARE(list.viewportWidth(), viewportWidth);

    // Up to the designed width the designed geometry; beyond it the name and the address
    // box take the extra room and the size keeps its distance from the right edge.
    const int extra = std::max(0, viewportWidth - kDesignedPanelWidth);
    // For the 881 row, extra = 881 − 494 = 387, so the size ends at 469 + 387 = 856 and the
    // address box is 360 + 387 = 747 wide. At 475 or 420 the extra is 0.
    const int right = kDesignedRight + extra;
    // sizeLeft is the designed left edge of the size label: 400 for a service result, 420 for a
    // powerful one.
    for (const auto& [controls, n, sizeLeft] :
         {std::tuple{service, 1, 400}, std::tuple{powerful, 2, 420}}) {
        QFrame& panel = *controls.Panel;
        QCOMPARE(panel.width(), viewportWidth);
        QCOMPARE(panel.height(), kResultPanelHeight);
        QCOMPARE(controls.AddressEdit->geometry(), QRect(100, 31, 360 + extra, 20));
        QCOMPARE(controls.CopyButton->geometry(), QRect(13, 60, 75, 25));
        QCOMPARE(controls.ThunderButton->geometry(), QRect(100, 60, 75, 25));
        auto* size = part<QLabel>(panel, ItemStem::SizeLabel, n);
        QCOMPARE(size->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
        QCOMPARE(size->geometry().right() + 1, right);
        // The size label keeps its left edge unless its text needs more. At extra 0 a powerful
        // result has 469 − 420 = 49 pixels; a wider text moves the label's left to 469 minus its
        // hint.
        QCOMPARE(size->x(), std::min(sizeLeft + extra, right - size->sizeHint().width()));
        QVERIFY(size->width() >= size->sizeHint().width()); // the text stays whole
        auto* name = part<QLabel>(panel, ItemStem::NameLabel, n);
        QCOMPARE(name->pos(), QPoint(100, 11));
    }
    // Only a powerful result has the get-address button; it stays at the designed place at every
    // width.
    QCOMPARE(powerful.GetAddressButton->geometry(), QRect(188, 60, 150, 25));
    // The long name fills its room up to the right margin; the short one keeps its size.
    QCOMPARE(part<QLabel>(*service.Panel, ItemStem::NameLabel, 1)->width(), right - 100);
    auto* shortName = part<QLabel>(*powerful.Panel, ItemStem::NameLabel, 2);
    QCOMPARE(shortName->text(), kShortName);
    QVERIFY(shortName->width() < right - 100);
}

void ResultPanelTest::stackLaysOutEveryPageForAnyWidth()
{
    // Panels are added before the window is shown, so pages that were never visible must still get
    // laid out.
    ListWindow list;
    // Built while hidden, like a service reply: more panels than one page holds.
    const int count = ResultStack::kPanelsPerPage + 3;
    for (int n = 1; n <= count; ++n) {
        list.add(n, serviceResult(kLongName));
    }
    QVERIFY(list.show());
    const auto checkAll = [&](const char* when) {
        const int width = list.viewportWidth();
        for (const TResultPanelControls& controls : list.panels) {
            const QString where =
                QStringLiteral("%1 %2 at %3").arg(when, controls.Panel->objectName()).arg(width);
            QVERIFY2(controls.Panel->width() == width, qPrintable(where));
            QVERIFY2(controls.AddressEdit->width() ==
                         360 + std::max(0, width - kDesignedPanelWidth),
                     qPrintable(where));
            // Matched by pattern so the name label is found whatever its number; exactly one per
            // panel is expected.
            const QList<QLabel*> names = controls.Panel->findChildren<QLabel*>(
                QRegularExpression(QStringLiteral("^ItemNameShowLabel")));
            QVERIFY2(names.size() == 1, qPrintable(where));
            const QLabel* name = names.front();
            QVERIFY2(name->geometry().right() + 1 ==
                         kDesignedRight + std::max(0, width - kDesignedPanelWidth),
                     qPrintable(where));
        }
    };
    checkAll("shown");
    list.setWidth(900);
    checkAll("widened");
    // A panel added while the list is shown wide gets the width too.
    list.add(count + 1, powerfulResult(kLongName));
    ListWindow::settle();
    checkAll("added");
    list.setWidth(kDesignedPanelWidth);
    checkAll("narrowed");
    // Many panels keep the bar shown, so at 494 the viewport is 475 and the address box is back to
    // 360.
    QCOMPARE(list.viewportWidth(), 475);
    QCOMPARE(list.panels.front().AddressEdit->geometry(), QRect(100, 31, 360, 20));
}

void ResultPanelTest::longNameEndsInEllipsisAndShowsWholeInTooltip()
{
    ListWindow list;
    // names[n − 1] is the name of panel n, and fits below is indexed the same way.
    const QString names[] = {kShortName, kMiddleName, kLongName};
    for (int n = 1; n <= 3; ++n) {
        list.add(n, serviceResult(names[n - 1]));
    }
    QVERIFY(list.show());

    // U+2026, the single-character ellipsis; chopped(1) below removes exactly it.
    const QString ellipsis(QChar(0x2026));
    // At the designed width only the short name fits; at 900 pixels the middle one too.
    for (const auto& [width, fits] :
         {std::pair{kDesignedPanelWidth, std::vector{true, false, false}},
          std::pair{900, std::vector{true, true, false}}}) {
        list.setWidth(width);
        for (int n = 1; n <= 3; ++n) {
            const QString& name = names[n - 1];
            const auto* label = part<QLabel>(*list.panels[n - 1].Panel, ItemStem::NameLabel, n);
            const QString where = QStringLiteral("name %1 at %2").arg(n).arg(width);
            // The full text is kept on the label in kFullTextProperty whether or not the shown
            // text is cut.
            QVERIFY2(label->property(kFullTextProperty).toString() == name, qPrintable(where));
            if (fits[n - 1]) {
                QVERIFY2(label->text() == name, qPrintable(where));
                QVERIFY2(label->toolTip().isEmpty(), qPrintable(where));
            } else {
                QVERIFY2(label->text().endsWith(ellipsis), qPrintable(where));
                // Without the ellipsis, the shown text is a prefix of the name, so only the end is
                // ever cut.
                QVERIFY2(name.startsWith(label->text().chopped(1)), qPrintable(where));
                QVERIFY2(label->toolTip() == name, qPrintable(where));
                // The cut text, ellipsis included, fits in the label's width in its own font.
                QVERIFY2(label->fontMetrics().horizontalAdvance(label->text()) <= label->width(),
                         qPrintable(where));
            }
        }
    }
}

void ResultPanelTest::longSizeStaysClearOfTheButtons_data()
{
    QTest::addColumn<bool>("powerful");
    QTest::addColumn<QString>("sizeText");
    QTest::addColumn<int>("windowWidth");
    QTest::addColumn<bool>("whole");
    // What a hostile result page can put into its size cell.
    const QString markup = QStringLiteral("</td><td>").repeated(60);
    QTest::newRow("powerful, markup, designed width") << true << markup << 494 << false;
    QTest::newRow("powerful, markup, wide") << true << markup << 900 << false;
    QTest::newRow("service, markup, designed width") << false << markup << 494 << false;
    // Wider than the size's designed place but narrow enough to fit by moving the label left, so
    // it stays whole and has no tooltip.
    QTest::newRow("powerful, longer than its place, whole")
        << true << QStringLiteral("1,234,567.89 KB") << 494 << true;
}

void ResultPanelTest::longSizeStaysClearOfTheButtons()
{
    QFETCH(bool, powerful);
    QFETCH(QString, sizeText);
    QFETCH(int, windowWidth);
    QFETCH(bool, whole);
    ListWindow list;
    TResultPanelData data = powerful ? powerfulResult(kShortName) : serviceResult(kShortName);
    data.SizeText = sizeText;
    const TResultPanelControls controls = list.add(1, data);
    QVERIFY(list.show());
    list.setWidth(windowWidth);

    QFrame& panel = *controls.Panel;
    auto* size = part<QLabel>(panel, ItemStem::SizeLabel, 1);
    const QRect sizeRect = size->geometry();
    // The right edge stays at 469 plus the extra width, however long the text is.
    QCOMPARE(sizeRect.right() + 1, kDesignedRight + std::max(0, windowWidth - kDesignedPanelWidth));
    // Every button of the panel, not only the visible ones, must lie outside the size label's
    // rectangle.
    for (const QPushButton* button : panel.findChildren<QPushButton*>()) {
        QVERIFY2(!sizeRect.intersects(button->geometry()),
                 qPrintable(button->objectName() + QStringLiteral(" under the size")));
    }
    QVERIFY(size->fontMetrics().horizontalAdvance(size->text()) <= size->width());
    // The accessible name carries the whole size text even when the shown text is cut.
    QCOMPARE(accessibleName(size), sizeText);
    if (whole) {
        QCOMPARE(size->text(), sizeText);
        QVERIFY(size->toolTip().isEmpty());
    } else {
        QVERIFY(size->text().endsWith(QChar(0x2026)));
        QVERIFY(sizeText.startsWith(size->text().chopped(1)));
        QCOMPARE(size->toolTip(), sizeText);
    }
    saveScreenshot(panel, QStringLiteral("result_panel_size_%1_%2_%3")
                              .arg(powerful ? "powerful" : "service")
                              .arg(windowWidth)
                              .arg(whole ? "whole" : "cut"));
}

void ResultPanelTest::takenLooksTheSameWhetherNowOrEarlier()
{
    // panels[0..3] hold panels 1..4, so panels[1] is panel 2, taken now.
    ListWindow list;
    // 1: taken in an earlier run (marked when built); 2: taken now; 3: not taken;
    // 4: a long name taken now.
    list.add(1, serviceResult(kShortName, true));
    list.add(2, serviceResult(kShortName));
    list.add(3, serviceResult(kShortName));
    list.add(4, serviceResult(kLongName));
    QVERIFY(list.show());
    // Marks a shown panel as taken, with the panel's number as the second argument.
    SetResultPanelTaken(*list.panels[1].Panel, 2, true);
    SetResultPanelTaken(*list.panels[3].Panel, 4, true);
    ListWindow::settle();

    const QString note = QString::fromUtf8(kTakenNote);
    // The expected name colours: a dimmed yellow once taken, the plain yellow otherwise.
    const QColor takenColour(0xb0, 0x9a, 0x3c);
    const QColor plainColour(0xff, 0xd8, 0x00);
    for (int n = 1; n <= 4; ++n) {
        const QFrame& panel = *list.panels[n - 1].Panel;
        const bool taken = n != 3;
        const auto* mark = part<QLabel>(panel, ItemStem::TakenMark, n);
        const auto* name = part<QLabel>(panel, ItemStem::NameLabel, n);
        // A result never taken has no mark at all: it is made with the first taken look.
        QCOMPARE(mark != nullptr, taken);
        if (mark) {
            QVERIFY(mark->isVisibleTo(&panel));
            QCOMPARE(mark->text(), QString::fromUtf8(kTakenMark));
        }
        QCOMPARE(name->property("taken").toBool(), taken);
        QCOMPARE(name->palette().color(QPalette::WindowText), taken ? takenColour : plainColour);
        if (taken) {
            QCOMPARE(mark->toolTip(), note);
            QCOMPARE(panel.accessibleDescription(), note);
        }
        // Panel 4's name is cut, so its tooltip holds the full name, a newline, then the note. A
        // short taken name has only the note, and a plain one has none.
        const QString nameTip = n == 4  ? kLongName + QLatin1Char('\n') + note
                                : taken ? note
                                        : QString();
        QCOMPARE(name->toolTip(), nameTip);
    }
    // Pixel for pixel the same, whichever way the result became taken.
    QCOMPARE(list.panels[0].Panel->grab().toImage(), list.panels[1].Panel->grab().toImage());
    // Guards the comparison above: the taken look must differ visibly from the plain one.
    QVERIFY(list.panels[0].Panel->grab().toImage() != list.panels[2].Panel->grab().toImage());

    // Taken back (a fetch that failed): the plain look again, with no stray tooltip.
    SetResultPanelTaken(*list.panels[1].Panel, 2, false);
    ListWindow::settle();
    const auto* name = part<QLabel>(*list.panels[1].Panel, ItemStem::NameLabel, 2);
    QCOMPARE(name->palette().color(QPalette::WindowText), plainColour);
    QVERIFY(name->toolTip().isEmpty());
    QVERIFY(!part<QLabel>(*list.panels[1].Panel, ItemStem::TakenMark, 2)
                 ->isVisibleTo(list.panels[1].Panel));
    QVERIFY(list.panels[1].Panel->accessibleDescription().isEmpty());
    // Untaken, panel 2 must again match never-taken panel 3 pixel for pixel, hidden mark and all.
    QCOMPARE(list.panels[1].Panel->grab().toImage(), list.panels[2].Panel->grab().toImage());
}

void ResultPanelTest::textsReadableOnThePanel()
{
    ListWindow list;
    const TResultPanelControls plain = list.add(1, serviceResult(kShortName));
    const TResultPanelControls taken = list.add(2, serviceResult(kShortName, true));
    const TResultPanelControls fetching = list.add(3, powerfulResult(kShortName));
    QVERIFY(list.show());
    // The fetching state disables the get-address button, so its colours are read from the
    // Disabled group.
    SetResultPanelFetching(fetching, true);
    ListWindow::settle();

    // The panel's background as the style sheet gives it, and as it is really painted
    // (a spot left of the captions, inside the border).
    const QColor panelBackground = plain.Panel->palette().color(QPalette::Window);
    // The spot (5, 50) lies inside the border, left of the captions. Matching the palette there
    // shows the palette colour is what is really painted.
    QCOMPARE(plain.Panel->grab().toImage().pixelColor(5, 50), panelBackground);

    // A disabled widget is drawn with the Disabled group, so contrast is measured in the group
    // actually used.
    const auto text = [](const QWidget* widget, QPalette::ColorRole role) {
        return widget->palette().color(widget->isEnabled() ? QPalette::Active : QPalette::Disabled,
                                       role);
    };
    const auto fill = [](const QWidget* widget, QPalette::ColorRole role) {
        return widget->palette().brush(widget->isEnabled() ? QPalette::Active : QPalette::Disabled,
                                       role);
    };
    const auto label = [&](const TResultPanelControls& controls, const char* stem, int n) {
        return part<QLabel>(*controls.Panel, stem, n);
    };
    // With an empty name findChild matches any object name, so this is the first direct label
    // child. The text check confirms it is the caption.
    auto* caption = plain.Panel->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(caption->text(), QStringLiteral("资源名称："));

    struct Row
    {
        const char* what;
        QColor text;
        QBrush background;
        double minimum;
    };
    // 4.5:1 is the WCAG 2 minimum for normal-sized text, applied to every row.
    const std::vector<Row> rows{
        {"caption label", text(caption, QPalette::WindowText), panelBackground, 4.5},
        {"address caption", text(label(plain, ItemStem::AddressLabel, 1), QPalette::WindowText),
         panelBackground, 4.5},
        {"name", text(label(plain, ItemStem::NameLabel, 1), QPalette::WindowText), panelBackground,
         4.5},
        {"taken name", text(label(taken, ItemStem::NameLabel, 2), QPalette::WindowText),
         panelBackground, 4.5},
        {"taken mark", text(label(taken, ItemStem::TakenMark, 2), QPalette::WindowText),
         panelBackground, 4.5},
        {"size", text(label(plain, ItemStem::SizeLabel, 1), QPalette::WindowText), panelBackground,
         4.5},
        {"address box", text(plain.AddressEdit, QPalette::Text),
         fill(plain.AddressEdit, QPalette::Base), 4.5},
        {"button", text(plain.CopyButton, QPalette::ButtonText),
         fill(plain.CopyButton, QPalette::Button), 4.5},
        {"button while fetching", text(fetching.GetAddressButton, QPalette::ButtonText),
         fill(fetching.GetAddressButton, QPalette::Button), 4.5},
    };
    QVERIFY(!fetching.GetAddressButton->isEnabled());
    for (const Row& row : rows) {
        const double ratio = contrast(row.text, row.background);
        qInfo("%s: %s on %s, %.2f:1", row.what, qPrintable(row.text.name()),
              row.background.gradient() ? "its gradient"
                                        : qPrintable(row.background.color().name()),
              ratio);
        QVERIFY2(ratio >= row.minimum,
                 qPrintable(QStringLiteral("%1: %2:1").arg(QLatin1String(row.what)).arg(ratio)));
    }
    // The taken name stays dimmer than the plain one, and the size stays a red.
    QVERIFY(luminance(rows[3].text) < luminance(rows[2].text));
    const QColor size = rows[5].text;
    // "A red": its red exceeds both green and blue by more than 64.
    QVERIFY(size.red() > size.green() + 64 && size.red() > size.blue() + 64);

    // A selected result has a background of its own: the panel's texts stay readable on it.
    for (const TResultPanelControls* controls : {&plain, &taken}) {
        // The style sheet selects on the property only when it is polished again, so unpolish and
        // polish make the new background apply.
        controls->Panel->setProperty("selected", true);
        controls->Panel->style()->unpolish(controls->Panel);
        controls->Panel->style()->polish(controls->Panel);
    }
    ListWindow::settle();
    const QColor selectedBackground = plain.Panel->palette().color(QPalette::Window);
    QVERIFY(selectedBackground != panelBackground);
    QCOMPARE(plain.Panel->grab().toImage().pixelColor(5, 50), selectedBackground);
    saveScreenshot(*plain.Panel, QStringLiteral("result_panel_selected"));
    // Texts drawn straight on the panel are checked again: the caption, the name, the taken name,
    // the mark and the size.
    for (const Row& row : {rows[0], rows[2], rows[3], rows[4], rows[5]}) {
        const double ratio = contrast(row.text, selectedBackground);
        QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1 on a selected panel: %2:1")
                                              .arg(QLatin1String(row.what))
                                              .arg(ratio)));
    }
}

void ResultPanelTest::controlsHaveAccessibleNames()
{
    ListWindow list;
    const TResultPanelControls service = list.add(1, serviceResult(kLongName));
    const TResultPanelControls powerful = list.add(2, powerfulResult(kShortName));
    QVERIFY(list.show());

    // Name, a full-width comma, then the size text without its trailing space: "1.50 KB ", not
    // "1.50 KB".
    QCOMPARE(accessibleName(service.Panel), kLongName + QStringLiteral("，1.50 KB"));
    QCOMPARE(accessibleName(service.CopyButton), QStringLiteral("复制地址：") + kLongName);
    QCOMPARE(accessibleName(service.ThunderButton), QStringLiteral("迅雷下载：") + kLongName);
    QCOMPARE(accessibleName(service.AddressEdit), QStringLiteral("下载地址：") + kLongName);
    // The elided name is read whole.
    QCOMPARE(accessibleName(part<QLabel>(*service.Panel, ItemStem::NameLabel, 1)), kLongName);

    QCOMPARE(accessibleName(powerful.Panel), kShortName + QStringLiteral("，1,234.56 KB"));
    QCOMPARE(accessibleName(powerful.GetAddressButton),
             QStringLiteral("获取下载地址：") + kShortName);
    // While fetching, the button's caption changes and its accessible name follows it, and the
    // copy button is disabled until the fetch ends.
    SetResultPanelFetching(powerful, true);
    QCOMPARE(powerful.GetAddressButton->text(), QString::fromUtf8(kFetchingCaption));
    QCOMPARE(accessibleName(powerful.GetAddressButton),
             QStringLiteral("正在获取...：") + kShortName);
    QVERIFY(!powerful.CopyButton->isEnabled());
    SetResultPanelFetching(powerful, false);
    QVERIFY(powerful.CopyButton->isEnabled());
    QCOMPARE(accessibleName(powerful.GetAddressButton),
             QStringLiteral("获取下载地址：") + kShortName);

    // No control of a panel goes without a name, the hidden check mark included.
    for (const TResultPanelControls& controls : {service, powerful}) {
        // All descendant widgets are checked, including hidden ones such as the check mark.
        for (QWidget* control : controls.Panel->findChildren<QWidget*>()) {
            QVERIFY2(!accessibleName(control).isEmpty(),
                     qPrintable(controls.Panel->objectName() + QLatin1Char('/') +
                                control->objectName()));
        }
    }
}

void ResultPanelTest::skinStyleDrawsPanelsAsTheSheetDoes_data()
{
    QTest::addColumn<QString>("state");
    // Must match the strings panelPicture compares; "plain", like any string without a branch
    // there, draws the panel unchanged.
    for (const char* state : {"plain", "selected", "selected and current", "current", "taken",
                              "fetching", "button focused", "button focused by key",
                              "address focused", "button hovered", "button pressed"}) {
        QTest::newRow(state) << QString::fromLatin1(state);
    }
}

void ResultPanelTest::skinStyleDrawsPanelsAsTheSheetDoes()
{
    QFETCH(QString, state);
    const QImage sheet = panelPicture(true, state);
    const QImage style = panelPicture(false, state);
    // A null picture means a window was not exposed or activated, or a state was not reached.
    QVERIFY(!sheet.isNull() && !style.isNull());
    QCOMPARE(style.size(), sheet.size());
    const QString name = QStringLiteral("panel_look_") + QString(state).replace(' ', '_');
    saveScreenshot(QPixmap::fromImage(sheet), name + QStringLiteral("_sheet"));
    saveScreenshot(QPixmap::fromImage(style), name + QStringLiteral("_style"));

    // Background, borders, the buttons' faces and the address box, point for point.
    const int middle = sheet.width() / 2;
    // Spots: the background at (5, 50); the top border rows, the bottom row and the left edge; and
    // the copy and thunder faces (13..87 and 100..174 across, 60..84 down). Then the get-address
    // button's left edge at 188, and the address box's inside, left edge and top edge.
    for (const QPoint& spot :
         {QPoint(5, 50), QPoint(middle, 0), QPoint(middle, 1), QPoint(middle, sheet.height() - 1),
          QPoint(0, 50), QPoint(18, 64), QPoint(18, 80), QPoint(104, 64), QPoint(104, 80),
          QPoint(13, 72), QPoint(188, 72), QPoint(190, 72), QPoint(300, 41), QPoint(100, 41),
          QPoint(300, 31)}) {
        QVERIFY2(
            sheet.pixelColor(spot) == style.pixelColor(spot),
            qPrintable(QStringLiteral("at %1,%2: %3 under the sheet, %4 by the style")
                           .arg(spot.x())
                           .arg(spot.y())
                           .arg(sheet.pixelColor(spot).name(), style.pixelColor(spot).name())));
    }
    // And the whole picture, texts included, but for anti-aliased edges.
    const double share = differingShare(sheet, style);
    qInfo("%s: %.2f %% of the pixels differ", qPrintable(state), share * 100);
    // Less than 0.5 % may differ: for a 494 × 100 panel that is under 247 pixels.
    QVERIFY2(share < 0.005, qPrintable(QString::number(share)));
}

void ResultPanelTest::tooltipOfAPanelDrawnByTheStyleIsSkinned()
{
    // A tooltip is a window of its own that takes the style sheet of the widget it is for:
    // over a panel drawn without the sheet it still looks as the sheet draws it.
    const QImage sheet = tooltipPicture(true);
    const QImage style = tooltipPicture(false);
    QVERIFY(!sheet.isNull() && !style.isNull());
    saveScreenshot(QPixmap::fromImage(sheet), QStringLiteral("result_panel_tooltip_sheet"));
    saveScreenshot(QPixmap::fromImage(style), QStringLiteral("result_panel_tooltip_style"));
    QCOMPARE(style.size(), sheet.size());
    const int middle = style.height() / 2;
    // At mid-height, x 0 is the tooltip's border and x 1 its background, checked on the picture
    // drawn without the sheet.
    QCOMPARE(style.pixelColor(0, middle), QColor(0x4a, 0x4d, 0x54)); // the border
    QCOMPARE(style.pixelColor(1, middle), QColor(0x33, 0x35, 0x3a)); // the ground
    const double share = differingShare(sheet, style);
    qInfo("%.2f %% of the pixels differ", share * 100);
    QVERIFY2(share < 0.005, qPrintable(QString::number(share)));
}

void ResultPanelTest::screenshots()
{
    ListWindow list;
    // Added 4, 3, 2, 1, so panels[2] is panel 2, the long taken name.
    list.add(4, serviceResult(kShortName));
    list.add(3, powerfulResult(kMiddleName));
    list.add(2, serviceResult(kLongName, true));
    list.add(1, serviceResult(kMiddleName));
    QVERIFY(list.show());
    ListWindow::settle();
    // An empty result from saveScreenshot fails the test.
    QVERIFY(!saveScreenshot(list.window, QStringLiteral("result_panels_narrow")).isEmpty());
    QVERIFY(!saveScreenshot(*list.panels[2].Panel, QStringLiteral("result_panel_long_name_taken"))
                 .isEmpty());
    list.setWidth(900);
    QVERIFY(!saveScreenshot(list.window, QStringLiteral("result_panels_wide")).isEmpty());
}

int main(int argc, char** argv)
{
    // The test runs inside a zorvane::platform::Application built from the same arguments, which
    // QTest::qExec then reads for its own options.
    zorvane::platform::Application app(argc, argv);
    ResultPanelTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ResultPanelTest.moc"
