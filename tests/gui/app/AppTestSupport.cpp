// SPDX-License-Identifier: GPL-3.0-or-later
#include "AppTestSupport.h"

#include "core/common/Settings.h"
#include "core/platform/Thread.h"
#include "gui/app/MainForm.h"
#include "protocol/CodePage.h"
#include "protocol/ParamEncoding.h"

void Gate::open()
{
    // Setting the flag under the same mutex that wait_for holds while checking its predicate means
    // a waiter can never check the flag, miss this notify and then sleep. The flag is never reset,
    // so after the first open every later wait returns true at once.
    const std::lock_guard<std::mutex> guard(m_lock);
    m_open = true;
    m_opened.notify_all();
}

bool Gate::wait(std::chrono::milliseconds limit)
{
    // The count goes up before the lock is taken, so waiting() already includes a handler that is
    // about to block; it goes down only after wait_for returns, whether the gate opened or the
    // limit ran out.
    ++m_waiting;
    std::unique_lock<std::mutex> guard(m_lock);
    // With a predicate, wait_for returns the predicate's last value: true if the gate was already
    // open or opened in time, false after the limit.
    const bool opened = m_opened.wait_for(guard, limit, [this] { return m_open; });
    --m_waiting;
    return opened;
}

namespace {
const QString kThunderProgId = QStringLiteral("ThunderAgent.Agent.1");
} // namespace

RecordingAgent::RecordingAgent(std::shared_ptr<AgentLog> log) : m_log(std::move(log))
{
    ++m_log->created;
    ++m_log->alive;
}

RecordingAgent::~RecordingAgent()
{
    --m_log->alive;
}

void RecordingAgent::Invoke(const QString& method, const QVariantList& args)
{
    // This check comes before the name check, so a test can make even AddTask or CommitTasks fail;
    // a failing call is not recorded.
    if (method == m_log->failingMethod) {
        throw zorvane::platform::AutomationError("The agent refused " + method.toStdString());
    }
    if (method != QLatin1String("AddTask") && method != QLatin1String("CommitTasks")) {
        throw zorvane::platform::AutomationError("Unknown name: " + method.toStdString());
    }
    // Only calls that did not throw reach the log, in the order they were made.
    m_log->calls.append({method, args});
}

RecordingAgentRegistration::RecordingAgentRegistration()
{
    // The init-capture copies the shared log into the factory, so each agent it creates shares
    // this registration's AgentLog, and the log lives on while any agent still holds it.
    zorvane::platform::RegisterAutomationClass(
        kThunderProgId, [log = log] { return std::make_unique<RecordingAgent>(log); });
}

RecordingAgentRegistration::~RecordingAgentRegistration()
{
    zorvane::platform::UnregisterAutomationClass(kThunderProgId);
}

bool handOffsDone(const TMainForm& form)
{
    // qWaitFor keeps processing events while it polls, which lets answers queued from the worker
    // reach the form; after 30 s it returns false.
    return QTest::qWaitFor([&form] { return form.handOffsRunning() == 0; }, 30000);
}

void useServices(const QByteArray& serviceRoot, const QByteArray& siteRoot)
{
    // An empty root leaves the variable as it is, so a value set earlier stays in force.
    if (!serviceRoot.isEmpty()) {
        qputenv("ZORVANE_SERVICE_URL", serviceRoot);
    }
    if (!siteRoot.isEmpty()) {
        qputenv("ZORVANE_SITE_URL", siteRoot);
    }
    // The settings are read again after the environment changes, so the new roots take effect.
    LoadSettings();
}

std::unique_ptr<TMainForm> shownForm()
{
    auto form = std::make_unique<TMainForm>(TMainForm::StartMode::WithoutLogin);
    form->show();
    // A window that never gets exposed only logs a warning; the form is still returned and the
    // test goes on.
    if (!QTest::qWaitForWindowExposed(form.get())) {
        qWarning("main window not exposed");
    }
    return form;
}

void waitForWorkers()
{
    // On timeout the QTest macro fails the test and returns from this function.
    QTRY_VERIFY_WITH_TIMEOUT(zorvane::platform::Thread::activeCount() == 0, 20000);
}

void sendPlain(zorvane::platform::WindowHandle window, unsigned message,
               zorvane::platform::WParam wParam, zorvane::platform::LParam lParam)
{
    // Capturing by reference holds because sendFromWorker joins the thread before it returns.
    sendFromWorker([&] { zorvane::platform::SendMessage(window, message, wParam, lParam); });
}

QByteArray formField(const std::string& body, const QByteArray& key)
{
    const QList<QByteArray> fields = QByteArray::fromStdString(body).split('&');
    for (const QByteArray& field : fields) {
        // The first field named key= wins. A missing key gives an empty array, which looks the
        // same as an empty value.
        if (field.startsWith(key + '=')) {
            QByteArray value = field.mid(key.size() + 1);
            // Plus signs become spaces before percent-decoding, so an encoded %2B still comes out
            // as a plus: "x+y%2B1" gives "x y+1".
            value.replace('+', ' ');
            return QByteArray::fromPercentEncoding(value);
        }
    }
    return {};
}

QString decodeClientParam(const QByteArray& encoded)
{
    QByteArray bytes;
    if (!DecodeParam(QString::fromLatin1(encoded), &bytes)) {
        // A marker text instead of an empty string keeps an undecodable keyword visible in
        // searchKeywords().
        return QStringLiteral("<not decodable>");
    }
    return zorvane::protocol::fromAnsi(bytes);
}

FakeBackend::FakeBackend()
{
    m_service.Post(
        "/PellowinSearch", [this](const httplib::Request& request, httplib::Response& response) {
            // The gate is copied out under the lock and waited on only after the lock is released,
            // so setters and other handlers are not blocked. The shared_ptr keeps this gate alive
            // even if holdSearch replaces it.
            std::shared_ptr<Gate> gate;
            {
                const std::lock_guard<std::mutex> guard(m_lock);
                m_searchKeywords.append(decodeClientParam(formField(request.body, "Value1")));
                gate = m_searchGate;
            }
            if (gate) {
                gate->wait();
            }
            // Status and body are read after the wait, so values set while the reply was held back
            // are the ones sent.
            const std::lock_guard<std::mutex> guard(m_lock);
            response.status = m_searchStatus;
            response.set_content(m_searchReply, "application/json; charset=utf-8");
        });
    m_service.Post("/Tongji", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("ok", "text/plain");
    });
    m_service.Post("/Login", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"({"LoginState":1})", "application/json");
    });
    m_site.Get("/s.php", [this](const httplib::Request& request, httplib::Response& response) {
        std::shared_ptr<Gate> gate;
        {
            const std::lock_guard<std::mutex> guard(m_lock);
            // Requests for later pages carry "page", so only the first page request of each search
            // adds its keyword.
            if (!request.has_param("page")) {
                m_siteKeywords.append(QString::fromStdString(request.get_param_value("w")));
            }
            gate = m_siteGate;
        }
        if (gate) {
            gate->wait();
        }
        // resultPage takes no lock of its own and reads m_siteResults, so it must run under
        // m_lock.
        const std::lock_guard<std::mutex> guard(m_lock);
        response.set_content(resultPage(), "text/html; charset=utf-8");
    });
    m_site.Get(R"(/detail/.*)",
               [this](const httplib::Request& request, httplib::Response& response) {
                   std::pair<std::string, std::shared_ptr<Gate>> page;
                   {
                       const std::lock_guard<std::mutex> guard(m_lock);
                       const auto found = m_details.find(request.path);
                       // An unknown detail path answers 404 at once and never waits on any gate.
                       if (found == m_details.end()) {
                           response.status = 404;
                           return;
                       }
                       // The page and its gate are copied so the reply can wait and be sent
                       // outside the lock.
                       page = found->second;
                   }
                   if (page.second) {
                       page.second->wait();
                   }
                   response.set_content(page.first, "text/html; charset=utf-8");
               });
    m_service.start();
    m_site.start();
    // The servers start before the client is pointed at them, so their roots are known and already
    // answering.
    useServices(m_service.root(), m_site.root());
}

FakeBackend::~FakeBackend()
{
    // Let every held reply go so that the servers can stop.
    const std::lock_guard<std::mutex> guard(m_lock);
    // Handlers blocked in Gate::wait would otherwise keep the servers from stopping until the 30 s
    // limit. The servers are destroyed first because they are declared last, while the mutex and
    // the maps still exist for handlers that are still running.
    for (const auto& gate : {m_siteGate, m_searchGate}) {
        if (gate) {
            gate->open();
        }
    }
    for (auto& detail : m_details) {
        if (detail.second.second) {
            detail.second.second->open();
        }
    }
}

void FakeBackend::setSearchReply(const QString& reply)
{
    const std::lock_guard<std::mutex> guard(m_lock);
    m_searchReply = reply.toStdString();
}

void FakeBackend::setSearchStatus(int status)
{
    const std::lock_guard<std::mutex> guard(m_lock);
    m_searchStatus = status;
}

QStringList FakeBackend::searchKeywords() const
{
    const std::lock_guard<std::mutex> guard(m_lock);
    return m_searchKeywords;
}

void FakeBackend::setSiteResults(const QList<SiteResult>& results)
{
    const std::lock_guard<std::mutex> guard(m_lock);
    m_siteResults = results;
}

QStringList FakeBackend::siteKeywords() const
{
    const std::lock_guard<std::mutex> guard(m_lock);
    return m_siteKeywords;
}

void FakeBackend::holdSearch(std::shared_ptr<Gate> gate)
{
    const std::lock_guard<std::mutex> guard(m_lock);
    m_searchGate = std::move(gate);
}

void FakeBackend::holdSitePages(std::shared_ptr<Gate> gate)
{
    const std::lock_guard<std::mutex> guard(m_lock);
    m_siteGate = std::move(gate);
}

void FakeBackend::setDetailPage(const QString& path, const QString& html,
                                std::shared_ptr<Gate> gate)
{
    const std::lock_guard<std::mutex> guard(m_lock);
    m_details[path.toStdString()] = {html.toStdString(), std::move(gate)};
}

std::string FakeBackend::resultPage() const
{
    // The count goes into the summary line; the time reads "0" for no results and "0.01"
    // otherwise.
    const qsizetype count = m_siteResults.size();
    QString html = QStringLiteral("<html><head><title>搜索</title></head><body>\n"
                                  "<table><tr><td align=\"right\" nowrap "
                                  "style=\"padding-right:10px\">找到%1个资源，用时%2秒</td>"
                                  "</tr></table>\n")
                       .arg(count)
                       .arg(count == 0 ? QStringLiteral("0") : QStringLiteral("0.01"));
    html += QStringLiteral("<table style=\"width:700px;word-break:break-all;word-wrap:break-word\""
                           " border=\"0\" cellpadding=\"0\" cellspacing=\"0\">\n");
    for (const SiteResult& result : m_siteResults) {
        // Passing the three strings to one arg call fills them in a single pass, so a "%1" inside
        // a caption is not substituted again.
        html += QStringLiteral("<tr><td><a href=\"%1\" target=\"_blank\">%2</a><br>"
                               "<span>%3</span></td></tr>\n")
                    .arg(result.DetailPath, result.Caption, result.SizeText);
    }
    html += QStringLiteral("</table>\n</body></html>\n");
    return html.toStdString();
}
