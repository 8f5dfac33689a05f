// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/handoff/DownloadHandOff.h"

#include <memory>
#include <utility>

#include <QTimer>

#include "core/common/MessageNumbers.h"
#include "core/login/PasswordStore.h"
#include "core/platform/Thread.h"

namespace zorvane::handoff {

namespace platform = zorvane::platform;
using zorvane::login::PasswordStore;
using zorvane::login::StoreOutcome;

namespace {

/// One hand-off on a worker thread; reports to the hand-off's window.
class HandOffThread final : public platform::Thread
{
public:
    // The worker keeps only the window's handle and its own copies of the choice, password and
    // links, never a pointer to the DownloadHandOff.
    HandOffThread(platform::WindowHandle window, int request, DownloadToolChoice choice,
                  QString password, QStringList links)
        : m_window(window), m_request(request), m_choice(std::move(choice)),
          m_password(std::move(password)), m_links(std::move(links))
    {}

protected:
    void Execute() override
    {
        // The outcome lives on the heap because sendOwned passes its address as the message's
        // record; the handler in the constructor adopts it and frees it.
        auto outcome = std::make_unique<HandOffOutcome>();
        // A std::exception thrown by HandOver becomes an error outcome with nothing accepted, so
        // this request still gets its message.
        try {
            *outcome = HandOver(m_choice, m_password, m_links);
        } catch (const std::exception& error) {
            outcome->accepted.clear();
            outcome->error =
                QStringLiteral(u"交给下载工具时出错：%1").arg(QString::fromUtf8(error.what()));
        }
        // The request number travels as wParam so that the handler can pass it on to finished()
        // unchanged.
        platform::sendOwned(m_window, Msg::HandOffDone, platform::WParam(m_request),
                            std::move(outcome));
    }

private:
    platform::WindowHandle m_window;
    int m_request;
    DownloadToolChoice m_choice;
    QString m_password;
    QStringList m_links;
};

} // namespace

DownloadHandOff::DownloadHandOff(QObject* parent) : QObject(parent)
{
    // Runs on the thread that owns m_window. When no record comes back, an empty outcome is
    // answered, so m_running still falls for this request.
    m_window.setHandler(Msg::HandOffDone, [this](platform::WParam w, platform::LParam l) {
        const std::unique_ptr<HandOffOutcome> outcome = platform::adoptRecord<HandOffOutcome>(l);
        answer(int(w), outcome ? *outcome : HandOffOutcome{});
    });
}

int DownloadHandOff::start(const QStringList& links)
{
    // Request numbers start at 1. m_running rises here and falls only in answer(), once for each
    // request.
    const int request = ++m_lastRequest;
    ++m_running;
    const DownloadToolChoice choice = LoadDownloadToolChoice();
    // Only a daemon choice with links needs the password; every other case, no links included,
    // goes straight to the worker, where HandOver deals with it.
    if (choice.kind != DownloadToolKind::AmuleDaemon || links.isEmpty()) {
        startWorker(request, choice, QString(), links);
        return request;
    }
    // A daemon choice that cannot be used is answered before the secret store is asked.
    if (const std::optional<QString> problem = ChoiceProblem(choice)) {
        // Answered from the event loop, as every other outcome is.
        QTimer::singleShot(0, this, [this, request, problem = *problem] {
            answer(request, {{}, problem});
        });
        return request;
    }
    // Each request gets its own store; the lambda below deletes it with deleteLater once it has
    // answered.
    auto* store = new PasswordStore(this, QString::fromLatin1(kDownloadToolSecretService));
    // The lambda captures the request, choice and links by value, because it runs after start()
    // has returned.
    connect(store, &PasswordStore::readFinished, this,
            [this, store, request, choice, links](const QString&, StoreOutcome outcome,
                                                  const QString& password, const QString& reason) {
                store->deleteLater();
                // Each of the three outcomes leads to exactly one answer for the request: either
                // at once or later, from the worker.
                switch (outcome) {
                case StoreOutcome::Done:
                    startWorker(request, choice, password, links);
                    return;
                case StoreOutcome::NotFound:
                    answer(request, {{},
                                     QStringLiteral(u"没有保存%1的密码，请在“下载工具设置”中填写。")
                                         .arg(DownloadToolName(choice))});
                    return;
                case StoreOutcome::Failed:
                    answer(request, {{},
                                     QStringLiteral(u"无法从系统密钥环读取%1的密码：%2")
                                         .arg(DownloadToolName(choice), reason)});
                    return;
                }
            });
    // The read starts only after the connection is made, so the answer is caught whether the store
    // gives it at once or later.
    store->read(DaemonPasswordKey(choice));
    return request;
}

void DownloadHandOff::startWorker(int request, const DownloadToolChoice& choice,
                                  const QString& password, const QStringList& links)
{
    // Thread::start takes ownership of the worker, which reports back only through the window's
    // handle.
    platform::Thread::start(
        std::make_unique<HandOffThread>(m_window.handle(), request, choice, password, links));
}

void DownloadHandOff::answer(int request, const HandOffOutcome& outcome)
{
    // Every path of start() ends here exactly once, from the event loop, which keeps running()
    // equal to the requests still open.
    --m_running;
    Q_EMIT finished(request, outcome);
}

} // namespace zorvane::handoff
