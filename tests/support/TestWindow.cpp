// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TestWindow.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include "core/common/MessageNumbers.h"
#include "core/common/SearchObjList.h"
#include "core/common/SharedRecords.h"
#include "core/platform/Thread.h"

namespace platform = zorvane::platform;

namespace zorvane::testkit {

namespace {

bool listed(const TSearchObjPtr& object)
{
    // Compares against a snapshot taken at this moment, on the GUI thread. A null object is never
    // reported as listed.
    const auto entries = SearchObjList.Snapshot();
    return object && std::find(entries.begin(), entries.end(), object) != entries.end();
}

// lParam is stored as given. Callers whose lParam is a record pass 0 here, so no pointer value
// ends up recorded.
Received plain(unsigned message, platform::WParam wParam, platform::LParam lParam)
{
    Received received;
    received.message = message;
    received.wParam = wParam;
    received.lParam = lParam;
    return received;
}

// For messages whose lParam is a heap TThreadMessageData: the record is adopted and its fields
// copied. This expects every such message to carry a record.
Received fromRecord(unsigned message, platform::WParam wParam, platform::LParam lParam)
{
    Received received = plain(message, wParam, 0);
    const auto data = platform::adoptRecord<TThreadMessageData>(lParam);
    received.resultData = data->ResultData;
    received.object = data->ResultObject;
    received.failure = data->Failure;
    // Checked when the message arrives, so a test can tell whether the sender's object was still
    // listed at that moment.
    received.inSearchObjList = listed(received.object);
    return received;
}

/// A message whose lParam is a heap TFailure.
Received withFailure(unsigned message, platform::WParam wParam, platform::LParam lParam)
{
    Received received = plain(message, wParam, 0);
    // Unlike fromRecord, a zero lParam is accepted here, and failure then stays empty.
    if (const auto failure = platform::adoptRecord<TFailure>(lParam)) {
        received.failure = *failure;
    }
    return received;
}

} // namespace

TestWindow::TestWindow()
{
    // A search result carries a TResult with the reply's JSON text and any failure.
    m_window.setHandler(Msg::SearchResult, [this](platform::WParam w, platform::LParam l) {
        Received received = plain(Msg::SearchResult, w, 0);
        const auto result = platform::adoptRecord<TResult>(l);
        received.jsonString = result->JsonString;
        received.failure = result->Failure;
        record(std::move(received));
    });
    m_window.setHandler(Msg::ThreadOver, [this](platform::WParam w, platform::LParam l) {
        // ThreadOver's payload depends on wParam. OneResult brings a record, Failed brings a
        // TFailure, and any other value is a plain number.
        if (w == PowerNotice::OneResult) {
            record(fromRecord(Msg::ThreadOver, w, l));
        } else if (w == PowerNotice::Failed) {
            record(withFailure(Msg::ThreadOver, w, l));
        } else {
            record(plain(Msg::ThreadOver, w, l));
        }
    });
    m_window.setHandler(Msg::GetSingleDetail, [this](platform::WParam w, platform::LParam l) {
        record(fromRecord(Msg::GetSingleDetail, w, l));
    });
    m_window.setHandler(Msg::LoginResult, [this](platform::WParam w, platform::LParam l) {
        // Only a RequestFailed answer brings a TFailure. Other login answers are plain numbers.
        record(w == LoginAnswer::RequestFailed ? withFailure(Msg::LoginResult, w, l)
                                               : plain(Msg::LoginResult, w, l));
    });
}

TestWindow::~TestWindow() = default;

void TestWindow::recordPageProgress()
{
    // Until this is called no handler is set for PageProgress here, so those messages are not
    // recorded. Their lParam is kept as a number.
    m_window.setHandler(Msg::PageProgress, [this](platform::WParam w, platform::LParam l) {
        record(plain(Msg::PageProgress, w, l));
    });
}

// The observer runs before the message joins the list. A call to messages() inside the observer
// therefore does not yet see it.
void TestWindow::record(Received received)
{
    if (m_observer) {
        m_observer(received);
    }
    m_messages.push_back(std::move(received));
}

std::vector<Received> TestWindow::messages(unsigned message, int wParam) const
{
    std::vector<Received> matching;
    for (const auto& received : m_messages) {
        // A negative wParam matches every message with that number. Otherwise the int is cast to
        // WParam and compared.
        if (received.message == message &&
            (wParam < 0 || received.wParam == static_cast<platform::WParam>(wParam))) {
            matching.push_back(received);
        }
    }
    return matching;
}

bool TestWindow::runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const QDeadlineTimer deadline(limit);
    QTimer tick; // wakes the waiting loop now and then, so the deadline is seen
    tick.start(20);
    // done is checked before the deadline. A condition that already holds returns true even when
    // the limit is zero.
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        // WaitForMoreEvents blocks until something arrives. The tick ensures that happens at least
        // every 20 ms.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

bool TestWindow::runUntilCount(unsigned message, std::size_t count, std::chrono::milliseconds limit)
{
    // Counts messages of this number with any wParam. The lambda captures by reference and is only
    // used within this call.
    return runUntil([&] { return messages(message).size() >= count; }, limit);
}

bool waitForWorkers()
{
    // Keep the event loop running: a worker may still be sending to a live window.
    const QDeadlineTimer deadline(std::chrono::seconds(60));
    // Alternates brief event processing with brief joins. A worker whose send needs the GUI thread
    // can then finish, and the loop still ends within 60 s.
    while (platform::Thread::activeCount() > 0 && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        platform::Thread::waitForAll(std::chrono::milliseconds(20));
    }
    // A final zero-wait check decides the result, so it is false when threads are still left after
    // the loop.
    return platform::Thread::waitForAll(std::chrono::milliseconds(0));
}

} // namespace zorvane::testkit
