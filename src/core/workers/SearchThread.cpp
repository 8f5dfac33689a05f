#include "core/workers/SearchThread.h"

#include <chrono>
#include <memory>

#include <QStringList>

#include "core/common/MessageNumbers.h"
#include "core/common/Settings.h"
#include "core/common/SharedRecords.h"
#include "core/platform/FormPost.h"
#include "protocol/ParamEncoding.h"
#include "protocol/QtText.h"
#include "protocol/Services.h"

using namespace std::chrono_literals;
namespace platform = zorvane::platform;
namespace protocol = zorvane::protocol;

namespace {
constexpr std::chrono::milliseconds kServiceTimeout = 200000ms;
}

void TSearchThread::Create(const QString& AKeyWords, platform::WindowHandle AFormHandle)
{
    platform::Thread::start(std::make_unique<TSearchThread>(Key{}, AKeyWords, AFormHandle));
}

TSearchThread::TSearchThread(Key, const QString& AKeyWords, platform::WindowHandle AFormHandle)
    : KeyWords(AKeyWords), FormHandle(AFormHandle)
{}

void TSearchThread::Execute()
{
    QByteArray reply;
    try {
        platform::FormPost client;
        client.setConnectTimeout(kServiceTimeout);
        client.setReadTimeout(kServiceTimeout);
        const QStringList form{
            protocol::encodedField(protocol::kSearchTypeField,
                                   protocol::toQString(protocol::kKeywordSearchType)),
            protocol::encodedField(protocol::kSearchWordsField, KeyWords)};
        reply = client.post(SearchServiceUrl(), form);
    } catch (...) {
        // A failed request is reported as an empty reply; nothing else is said about it.
        reply.clear();
    }
    try {
        SendResult(QString::fromUtf8(reply));
    } catch (...) {
        // Out of memory while building the record: nothing left to report to.
    }
}

void TSearchThread::SendResult(const QString& AText)
{
    auto record = std::make_unique<TResult>();
    record->JsonString = AText;
    platform::sendOwned(FormHandle, Msg::SearchResult, 0, std::move(record));
}
