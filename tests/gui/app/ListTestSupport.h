// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Helpers of the window tests that work on the result list: filling it as the workers
// do, reading its panels from the top down, opening its menu and choosing from it, and
// fresh XDG folders for what the window remembers.

#include <memory>
#include <vector>

#include <QContextMenuEvent>
#include <QFrame>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "AppTestSupport.h"

class QAction;
class QMenu;
class QWidget;

/// The XDG data and config folders pointed at a fresh folder while it lives.
class UserFolders
{
public:
    UserFolders();
    ~UserFolders();
    UserFolders(const UserFolders&) = delete;
    UserFolders& operator=(const UserFolders&) = delete;

    QString path(const QString& relative) const { return m_dir.filePath(relative); }

private:
    QTemporaryDir m_dir;
    QByteArray m_savedData;
    QByteArray m_savedConfig;
};

/// A service result: name, address and size in bytes.
struct ServiceResult
{
    QString name;
    QString ed2k;
    qint64 size;
};

/// The search service's JSON reply listing `results`.
QString serviceReply(const QList<ServiceResult>& results);

/// "ed2k://|file|name|size|hash|/".
QString link(const QString& name, qint64 size, const QString& hash);

/// Fills the list through the service search worker's message.
void fillService(TMainForm& form, const QList<ServiceResult>& results);

/// Runs the layouts waiting to be done, so that panels stand where the user sees them.
void settleLayout();

/// Adds powerful results (caption, detail address, size text) through the worker's
/// messages, then ends the search.
void fillPowerful(TMainForm& form, const QList<SiteResult>& results);

/// The panels as the list shows them, from the top down.
std::vector<QFrame*> panelsTopDown(const TMainForm& form);

/// n in the names of the panel's controls.
QString numberOf(const QFrame& panel);

/// The control `stem` + n of `panel`.
template <typename T> T* part(const QFrame& panel, const char* stem)
{
    return panel.findChild<T*>(QLatin1String(stem) + numberOf(panel), Qt::FindDirectChildrenOnly);
}

/// The names shown, from the top down.
QStringList namesTopDown(const TMainForm& form);

/// True when the panel shows the taken look: the check mark and the dimmer name.
bool looksTaken(const QFrame& panel);

/// The panel showing the result `name`, or nullptr.
QFrame* panelNamed(const TMainForm& form, const QString& name);

/// A shown main window that has the keyboard, as the user's window has; the case fails
/// when the window manager does not activate it.
std::unique_ptr<TMainForm> activeForm();

/// Runs a normal search for `keywords` whose reply lists `results`: the list is cleared
/// and filled as by any search.
void searchService(TMainForm& form, FakeBackend& backend, const QList<ServiceResult>& results,
                   const QString& keywords = QStringLiteral("x"));

/// Opens the list's context menu as a right click (or the context-menu key) on `target`.
QMenu* openMenu(const TMainForm& form, QWidget* target,
                QContextMenuEvent::Reason reason = QContextMenuEvent::Mouse,
                QPoint at = QPoint(5, 5));

/// The menu's item with object name `name`, or nullptr.
QAction* menuItem(QMenu& menu, const char* name);

/// Clicks the menu's item `name` (a failed check when it is missing or disabled).
void choose(QMenu* menu, const char* name);

/// Closes a menu or drop-down left open and waits for every worker: what a test case
/// leaves behind never reaches the next.
void closePopupsAndWaitForWorkers();

/// Saves `window` with the drop-down or menu `popup` drawn over it where it stands.
void saveWithPopup(QWidget& window, QWidget& popup, const QString& name);
