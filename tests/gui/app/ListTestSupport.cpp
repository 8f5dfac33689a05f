// SPDX-License-Identifier: GPL-3.0-or-later
#include "ListTestSupport.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTest>

#include "core/common/MessageNumbers.h"
#include "core/common/SharedRecords.h"
#include "gui/app/MainForm.h"
#include "gui/app/RadioGroup.h"
#include "gui/platform/SkinEdit.h"

/// The XDG data and config folders pointed at a fresh folder while it lives.
UserFolders::UserFolders()
    : m_savedData(qgetenv("XDG_DATA_HOME")), m_savedConfig(qgetenv("XDG_CONFIG_HOME"))
{
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("config"))));
}

UserFolders::~UserFolders()
{
    qputenv("XDG_DATA_HOME", m_savedData);
    qputenv("XDG_CONFIG_HOME", m_savedConfig);
}

QString serviceReply(const QList<ServiceResult>& results)
{
    QString reply = QStringLiteral("[{\"info\":\"head\"}");
    for (const ServiceResult& r : results) {
        reply += QStringLiteral(",{\"DIT_NAME\":\"%1\",\"DIT_ED2K\":\"%2\",\"DIT_SIZE\":\"%3\"}")
                     .arg(r.name, r.ed2k)
                     .arg(r.size);
    }
    return reply + QLatin1Char(']');
}

QString link(const QString& name, qint64 size, const QString& hash)
{
    return QStringLiteral("ed2k://|file|%1|%2|%3|/").arg(name).arg(size).arg(hash);
}

/// Fills the list through the service search worker's message.
void fillService(TMainForm& form, const QList<ServiceResult>& results)
{
    auto reply = std::make_unique<TResult>();
    reply->JsonString = serviceReply(results);
    sendRecord(form.handle(), Msg::SearchResult, 0, std::move(reply));
    settleLayout();
}

void settleLayout()
{
    // Layouts are done from posted events: run them before a test reads or clicks places.
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

/// Adds powerful results (caption, detail address, size text) through the worker's
/// messages, then ends the search.
void fillPowerful(TMainForm& form, const QList<SiteResult>& results)
{
    for (const SiteResult& result : results) {
        auto found = std::make_shared<TSearchObj>();
        found->Caption = result.Caption;
        found->SearchUrl = result.DetailPath;
        found->Size = result.SizeText;
        auto record = std::make_unique<TThreadMessageData>();
        record->ResultObject = found;
        sendRecord(form.handle(), Msg::ThreadOver, 5, std::move(record));
    }
    sendPlain(form.handle(), Msg::ThreadOver, 1);
    settleLayout();
}

std::vector<QFrame*> panelsTopDown(const TMainForm& form)
{
    std::vector<QFrame*> panels = form.items();
    std::sort(panels.begin(), panels.end(), [&form](const QFrame* a, const QFrame* b) {
        return a->mapTo(&form, QPoint()).y() < b->mapTo(&form, QPoint()).y();
    });
    return panels;
}

QString numberOf(const QFrame& panel)
{
    return panel.objectName().mid(QStringLiteral("ItemPanel").size());
}

/// The names shown, from the top down.
QStringList namesTopDown(const TMainForm& form)
{
    QStringList names;
    for (const QFrame* panel : panelsTopDown(form)) {
        names << part<QLabel>(*panel, "ItemNameShowLabel")->text();
    }
    return names;
}

/// True when the panel shows the taken look: the check mark and the dimmer name.
bool looksTaken(const QFrame& panel)
{
    const auto* mark = part<QLabel>(panel, "ItemTakenMark");
    const auto* name = part<QLabel>(panel, "ItemNameShowLabel");
    return mark && mark->isVisibleTo(&panel) && name->property("taken").toBool();
}

QFrame* panelNamed(const TMainForm& form, const QString& name)
{
    for (QFrame* panel : form.items()) {
        if (part<QLabel>(*panel, "ItemNameShowLabel")->text() == name) {
            return panel;
        }
    }
    return nullptr;
}

/// A shown main window that has the keyboard, as the user's window has.
std::unique_ptr<TMainForm> activeForm()
{
    // The window manager activates it (test.sh runs the tests under one); a window that
    // does not get the keyboard fails the case rather than letting it pass by luck.
    auto form = shownForm();
    form->activateWindow();
    if (!QTest::qWaitForWindowActive(form.get())) {
        QTest::qFail("the window manager did not activate the main window", __FILE__, __LINE__);
    }
    return form;
}

/// Runs a normal search for `keywords` whose reply lists `results`: the list is cleared
/// and filled as by any search.
void searchService(TMainForm& form, FakeBackend& backend, const QList<ServiceResult>& results,
                   const QString& keywords)
{
    backend.setSearchReply(serviceReply(results));
    form.MainRadioGroup->setItemIndex(0);
    form.Search_Edit->setText(keywords);
    QTest::mouseClick(form.Search_Button, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(form.Lucky_Button->isEnabled(), 20000);
}

/// Opens the list's context menu as a right click (or the context-menu key) on `target`.
QMenu* openMenu(const TMainForm& form, QWidget* target, QContextMenuEvent::Reason reason, QPoint at)
{
    QContextMenuEvent event(reason, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &event);
    QMenu* menu = form.resultMenu();
    if (menu) {
        QTest::qWaitForWindowExposed(menu);
    }
    return menu;
}

QAction* menuItem(QMenu& menu, const char* name)
{
    return menu.findChild<QAction*>(QLatin1String(name));
}

/// Clicks the menu's item `name`.
void choose(QMenu* menu, const char* name)
{
    QVERIFY(menu);
    QAction* action = menuItem(*menu, name);
    QVERIFY(action);
    QVERIFY(action->isEnabled());
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
}

void closePopupsAndWaitForWorkers()
{
    if (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
    }
    waitForWorkers();
}

/// Saves `window` with the drop-down or menu `popup` drawn over it where it stands.
void saveWithPopup(QWidget& window, QWidget& popup, const QString& name)
{
    const QRect windowArea(window.mapToGlobal(QPoint()), window.size());
    const QRect popupArea(popup.mapToGlobal(QPoint()), popup.size());
    const QRect area = windowArea.united(popupArea);
    QPixmap canvas(area.size());
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    painter.drawPixmap(windowArea.topLeft() - area.topLeft(), window.grab());
    painter.drawPixmap(popupArea.topLeft() - area.topLeft(), popup.grab());
    painter.end();
    saveScreenshot(canvas, name);
}
