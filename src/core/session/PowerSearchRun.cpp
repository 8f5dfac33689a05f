// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/session/PowerSearchRun.h"

#include "core/common/MessageNumbers.h"
#include "core/common/SharedRecords.h"

namespace platform = zorvane::platform;

PowerSearchRun::PowerSearchRun(Handler threadOver, Handler pageProgress)
    : m_threadOver(std::move(threadOver)), m_pageProgress(std::move(pageProgress))
{
    // Only the ThreadOver path passes true to receive(), so only that path can set ended() or free
    // the records of dropped messages.
    m_window.setHandler(Msg::ThreadOver, [this](platform::WParam w, platform::LParam l) {
        receive(m_threadOver, w, l, true);
    });
    m_window.setHandler(Msg::PageProgress, [this](platform::WParam w, platform::LParam l) {
        receive(m_pageProgress, w, l, false);
    });
}

PowerSearchRun::~PowerSearchRun()
{
    // The StopRequest is shared through stopRequest(), so whoever took that pointer still sees the
    // request after the run is destroyed.
    m_stop->request();
}

void PowerSearchRun::stop()
{
    m_stop->request();
}

void PowerSearchRun::receive(const Handler& handler, platform::WParam wParam,
                             platform::LParam lParam, bool threadOver)
{
    if (stopped()) {
        // Records are ours now: freed unread.
        if (threadOver && wParam == PowerNotice::OneResult) {
            // The adopted record is a temporary, so it is freed at the end of this statement.
            platform::adoptRecord<TThreadMessageData>(lParam);
        } else if (threadOver && wParam == PowerNotice::Failed) {
            platform::adoptRecord<TFailure>(lParam);
        }
        return;
    }
    // This is checked before the handler runs, so ended() already holds while the handler handles
    // the final notice.
    if (threadOver && PowerNotice::endsSearch(static_cast<unsigned>(wParam))) {
        m_ended = true;
    }
    // Busy counts the handling and undoes the count even when the handler throws; while the count
    // is above zero, busy() holds and the session's pruneRuns() keeps this run alive.
    struct Busy
    {
        int& count;
        explicit Busy(int& c) : count(c) { ++count; }
        ~Busy() { --count; }
    } busy(m_busy);
    handler(wParam, lParam);
}
