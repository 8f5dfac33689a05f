// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Helpers of the desktop client's widget tests: a gate that holds the replies of a
// loopback server back, a recording download agent, the fake services and site, and
// sending window messages from a worker thread the way the real workers do. The loopback
// server, the message box recorder and the screenshots are those of tests/support.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QVariantList>

#include <httplib.h>

#include "core/platform/Automation.h"
#include "core/platform/Messages.h"
#include "support/ScriptedServer.h"
#include "support/gui/MessageRecorder.h"
#include "support/gui/Screenshots.h"

class TMainForm;

// The shared helpers of tests/support, by the names these tests use.
using zorvane::testing::MessageRecorder;
using zorvane::testing::saveScreenshot;
using zorvane::testkit::ScriptedServer;

/// Holds server handlers back until opened (or until it is destroyed).
class Gate
{
public:
    void open();
    /// Waits until open; false after `limit` without it.
    bool wait(std::chrono::milliseconds limit = std::chrono::seconds(30));
    /// Number of handlers currently waiting.
    int waiting() const { return m_waiting.load(); }

private:
    std::mutex m_lock;
    std::condition_variable m_opened;
    bool m_open = false;
    std::atomic<int> m_waiting{0};
};

/// What the recording download agent saw, shared by all its instances.
struct AgentLog
{
    QList<QPair<QString, QVariantList>> calls;
    int created = 0;
    int alive = 0;
    QString failingMethod; ///< a call of this method raises
};

/// A download agent (Thunder's automation object) that records its calls.
class RecordingAgent final : public zorvane::platform::AutomationObject
{
public:
    explicit RecordingAgent(std::shared_ptr<AgentLog> log);
    ~RecordingAgent() override;
    void Invoke(const QString& method, const QVariantList& args) override;

private:
    std::shared_ptr<AgentLog> m_log;
};

/// Waits (bounded) until the hand-offs to the download tool that `form` started have
/// answered: they run on a worker, and answer through the event loop.
bool handOffsDone(const TMainForm& form);

/// Registers the recording agent under Thunder's ProgID for its own lifetime.
class RecordingAgentRegistration
{
public:
    RecordingAgentRegistration();
    ~RecordingAgentRegistration();
    RecordingAgentRegistration(const RecordingAgentRegistration&) = delete;
    RecordingAgentRegistration& operator=(const RecordingAgentRegistration&) = delete;

    std::shared_ptr<AgentLog> log = std::make_shared<AgentLog>();
};

/// Points the client at the given service and site roots (empty: left as they are).
void useServices(const QByteArray& serviceRoot, const QByteArray& siteRoot);

/// A shown main window without the login step.
std::unique_ptr<TMainForm> shownForm();

/// Waits until no worker runs any more, so that one test's workers never reach the next.
void waitForWorkers();

/// Runs `send` on a thread of its own, like a worker, and keeps the GUI thread's event
/// loop going until it has returned.
template <typename Send> void sendFromWorker(Send&& send)
{
    std::atomic<bool> done{false};
    std::thread worker([&] {
        send();
        done = true;
    });
    QElapsedTimer timer;
    timer.start();
    while (!done && timer.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    worker.join();
}

/// Sends `message` with a plain lParam from a worker thread.
void sendPlain(zorvane::platform::WindowHandle window, unsigned message,
               zorvane::platform::WParam wParam, zorvane::platform::LParam lParam = 0);

/// Sends `message` with a heap record from a worker thread.
template <typename T>
void sendRecord(zorvane::platform::WindowHandle window, unsigned message,
                zorvane::platform::WParam wParam, std::unique_ptr<T> record)
{
    sendFromWorker(
        [&] { zorvane::platform::sendOwned(window, message, wParam, std::move(record)); });
}

/// The value of `key` in an x-www-form-urlencoded body, percent-decoded.
QByteArray formField(const std::string& body, const QByteArray& key);

/// Decodes a value that the client encoded for the maker's services.
QString decodeClientParam(const QByteArray& encoded);

/// One result on the fake resource site.
struct SiteResult
{
    QString Caption;
    QString DetailPath; ///< e.g. "/detail/1.html"
    QString SizeText;   ///< e.g. "文件大小：1.25 GB"
};

/// The maker's services and the resource site, each faked by a loopback server, with the
/// client pointed at them. Every field may be changed between searches.
class FakeBackend
{
public:
    FakeBackend();
    ~FakeBackend();

    /// Body of every reply of the search service.
    void setSearchReply(const QString& reply);
    /// HTTP status of every reply of the search service (200 unless set).
    void setSearchStatus(int status);
    /// While set, search replies wait for it to open.
    void holdSearch(std::shared_ptr<Gate> gate);
    /// Keywords of every search request so far, decoded.
    QStringList searchKeywords() const;

    /// Results of the site's result pages (at most ten: one page).
    void setSiteResults(const QList<SiteResult>& results);
    /// The keywords ("w") of every first result page request so far.
    QStringList siteKeywords() const;
    /// While set, result pages wait for it to open.
    void holdSitePages(std::shared_ptr<Gate> gate);

    /// The detail page at `path`; `gate`, when given, holds the reply back until open.
    void setDetailPage(const QString& path, const QString& html,
                       std::shared_ptr<Gate> gate = nullptr);

    QByteArray serviceUrl() const { return m_service.root(); }
    QByteArray siteUrl() const { return m_site.root(); }

private:
    std::string resultPage() const;

    mutable std::mutex m_lock;
    std::string m_searchReply;
    int m_searchStatus = 200;
    std::shared_ptr<Gate> m_searchGate;
    QStringList m_searchKeywords;
    QList<SiteResult> m_siteResults;
    QStringList m_siteKeywords;
    std::shared_ptr<Gate> m_siteGate;
    std::map<std::string, std::pair<std::string, std::shared_ptr<Gate>>> m_details;
    ScriptedServer m_service;
    ScriptedServer m_site;
};
