#include "core/session/PowerSearchRun.h"

#include "core/common/MessageNumbers.h"
#include "core/common/SharedRecords.h"

namespace platform = zorvane::platform;

namespace {

constexpr platform::WParam kOneResult = 5;

bool isEnd(platform::WParam wParam)
{
    return wParam == 1 || wParam == 3 || wParam == 4;
}

} // namespace

PowerSearchRun::PowerSearchRun(Handler threadOver, Handler pageProgress)
    : m_threadOver(std::move(threadOver)), m_pageProgress(std::move(pageProgress))
{
    m_window.setHandler(Msg::ThreadOver, [this](platform::WParam w, platform::LParam l) {
        receive(m_threadOver, w, l, true);
    });
    m_window.setHandler(Msg::PageProgress, [this](platform::WParam w, platform::LParam l) {
        receive(m_pageProgress, w, l, false);
    });
}

PowerSearchRun::~PowerSearchRun()
{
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
        if (threadOver && wParam == kOneResult) {
            platform::adoptRecord<TThreadMessageData>(lParam); // ours now: freed unread
        }
        return;
    }
    if (threadOver && isEnd(wParam)) {
        m_ended = true;
    }
    struct Busy
    {
        int& count;
        explicit Busy(int& c) : count(c) { ++count; }
        ~Busy() { --count; }
    } busy(m_busy);
    handler(wParam, lParam);
}
