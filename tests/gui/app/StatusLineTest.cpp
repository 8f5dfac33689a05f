// SPDX-License-Identifier: GPL-3.0-or-later
// The status line of the main window: every text the window writes there, and a full
// line of Chinese, shows whole, with no glyph cut at the top, bottom or end. Checked on
// the rendered pixels against the same text drawn with room to spare.

#include <QAccessible>
#include <QFrame>
#include <QLabel>
#include <QStatusBar>
#include <QTest>

#include "AppTestSupport.h"
#include "gui/app/MainForm.h"
#include "gui/app/ElidedLabel.h"
#include "gui/platform/Application.h"

namespace {

/// Pixels of `image` that differ from its top-left pixel (the background): the ink.
int inkPixels(const QImage& image, QRect* inkBounds)
{
    const QRgb background = image.pixel(0, 0);
    int count = 0;
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != background) {
                ++count;
                bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    *inkBounds = bounds;
    return count;
}

/// The text drawn by a label like `model` (same font, colours and frame) that has all
/// the room it wants.
QImage roomyRendering(const QLabel& model, const QString& text)
{
    QWidget host;
    host.setStyleSheet(model.window()->styleSheet());
    QStatusBar bar(&host);
    bar.setSizeGripEnabled(false);
    auto* label = new QLabel(text, &bar);
    label->setObjectName(model.objectName());
    label->setFont(model.font());
    label->setFrameShape(QFrame::NoFrame);
    label->setContentsMargins(20, 20, 20, 20);
    bar.addWidget(label, 1);
    bar.setGeometry(0, 0, 2000, 200);
    host.resize(2000, 200);
    host.show();
    QCoreApplication::processEvents();
    return label->grab().toImage();
}

} // namespace

class StatusLineTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void wholeTextShows_data();
    void wholeTextShows();
    void longTextEndsInEllipsisAndShowsWhole();
};

void StatusLineTest::wholeTextShows_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("searching") << QStringLiteral("资源搜索中...");
    QTest::newRow("powerful") << QStringLiteral("正在搜索");
    QTest::newRow("page") << QStringLiteral("正在搜索（第 10/10 页）");
    QTest::newRow("done") << QStringLiteral("资源搜索完成");
    QTest::newRow("nothing") << QStringLiteral("没有搜索到资源！");
    QTest::newRow("fetch failed") << QStringLiteral("获取下载地址失败！");
    QTest::newRow("stopped") << QStringLiteral("已停止");
    // As long a line as the status panel is meant to hold.
    QTest::newRow("full line") << QStringLiteral("资源搜索完成，找到一百个结果，已复制全部地址");
}

void StatusLineTest::wholeTextShows()
{
    QFETCH(QString, text);
    const auto form = shownForm();
    QLabel& panel = *form->MainStatusPanel;
    panel.setText(text);
    QCoreApplication::processEvents();

    // The layout stays: the bar fills the bottom left panel.
    QCOMPARE(form->MainStatusBar->geometry(), QRect(0, 0, 280, 19));
    saveScreenshot(*form->MainStatusBar,
                   QStringLiteral("status_line_%1").arg(QTest::currentDataTag()).replace(' ', '_'));
    if (QLatin1String(QTest::currentDataTag()) == QLatin1String("full line")) {
        saveScreenshot(*form, QStringLiteral("main_status_line"));
    }

    // The panel lies inside the bar, and the ink on screen is the ink of the same text drawn with
    // room to spare.
    QVERIFY(form->MainStatusBar->rect().contains(panel.geometry()));
    const QRect contents = panel.contentsRect();
    QRect shownBounds;
    QRect roomyBounds;
    const QImage shown = form->MainStatusBar->grab(panel.geometry()).toImage();
    const int shownInk = inkPixels(shown.copy(contents), &shownBounds);
    const int roomyInk = inkPixels(roomyRendering(panel, text), &roomyBounds);
    QVERIFY(roomyInk > 0);
    QVERIFY2(shownBounds.height() >= roomyBounds.height() &&
                 shownBounds.width() >= roomyBounds.width(),
             qPrintable(QStringLiteral("glyphs cut: %1x%2 shown of %3x%4")
                            .arg(shownBounds.width())
                            .arg(shownBounds.height())
                            .arg(roomyBounds.width())
                            .arg(roomyBounds.height())));
    QVERIFY2(shownInk * 100 >= roomyInk * 95,
             qPrintable(QStringLiteral("%1 of %2 ink pixels shown").arg(shownInk).arg(roomyInk)));

    // The line fits inside the panel's frame.
    const QFontMetrics metrics(panel.font());
    QVERIFY2(metrics.height() <= contents.height(),
             qPrintable(QStringLiteral("line height %1 in %2 pixels")
                            .arg(metrics.height())
                            .arg(contents.height())));
    QVERIFY2(metrics.horizontalAdvance(text) <= contents.width(),
             qPrintable(QStringLiteral("text width %1 in %2 pixels")
                            .arg(metrics.horizontalAdvance(text))
                            .arg(contents.width())));
}

void StatusLineTest::longTextEndsInEllipsisAndShowsWhole()
{
    const auto form = shownForm();
    const QString reason =
        QStringLiteral("获取下载地址失败：资源网站拒绝了请求（今日访问次数已用完），请明天再试！");
    form->MainStatusPanel->setFullText(reason);
    QCoreApplication::processEvents();

    // At the designed width the line is cut with "…"; the whole text stays in the tooltip,
    // for a screen reader and for statusText().
    QLabel& panel = *form->MainStatusPanel;
    QVERIFY2(panel.text().endsWith(QChar(0x2026)), qPrintable(panel.text()));
    QVERIFY(reason.startsWith(panel.text().chopped(1)));
    QVERIFY(QFontMetrics(panel.font()).horizontalAdvance(panel.text()) <=
            panel.contentsRect().width());
    QCOMPARE(panel.toolTip(), reason);
    QCOMPARE(form->statusText(), reason);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&panel);
    QVERIFY(accessible);
    QCOMPARE(accessible->text(QAccessible::Name), reason);
    saveScreenshot(*form, QStringLiteral("status_line_long_cut"));

    // A wider window has room for all of it: no "…", no tooltip.
    form->resize(1000, form->height());
    QCoreApplication::processEvents();
    QCOMPARE(panel.text(), reason);
    QVERIFY(panel.toolTip().isEmpty());
    saveScreenshot(*form, QStringLiteral("status_line_long_wide"));
}

int main(int argc, char** argv)
{
    zorvane::platform::Application app(argc, argv);
    StatusLineTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "StatusLineTest.moc"
