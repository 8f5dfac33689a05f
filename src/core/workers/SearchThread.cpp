// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/workers/SearchThread.h"

#include <chrono>
#include <exception>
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
// 200000 ms is 200 seconds, used for both the connect and the read timeouts.
constexpr std::chrono::milliseconds kServiceTimeout = 200000ms;
}

void TSearchThread::Create(const QString& AKeyWords, platform::WindowHandle AFormHandle)
{
    // Only this function can make a Key, so every TSearchThread is built here and handed straight
    // to Thread::start.
    platform::Thread::start(std::make_unique<TSearchThread>(Key{}, AKeyWords, AFormHandle));
}

TSearchThread::TSearchThread(Key, const QString& AKeyWords, platform::WindowHandle AFormHandle)
    : KeyWords(AKeyWords), FormHandle(AFormHandle)
{}

void TSearchThread::Execute()
{
    // Made before the try so that the success path and both catch handlers fill the same record,
    // and it is sent in every case.
    auto record = std::make_unique<TResult>();
    try {
        platform::FormPost client;
        client.setConnectTimeout(kServiceTimeout);
        client.setReadTimeout(kServiceTimeout);
        // The body holds two encoded fields: the keyword search type and the typed keywords.
        const QStringList form{
            protocol::encodedField(protocol::kSearchTypeField,
                                   protocol::toQString(protocol::kKeywordSearchType)),
            protocol::encodedField(protocol::kSearchWordsField, KeyWords)};
        record->JsonString = QString::fromUtf8(client.post(SearchServiceUrl(), form));
    } catch (const std::exception& error) {
        // The reason travels in the record; the receiver says it and logs it.
        record->JsonString.clear();
        record->Failure = FailureOf(error);
    } catch (...) {
        record->JsonString.clear();
        record->Failure = TFailure{FailureKind::Malformed, QStringLiteral("unknown error"), 0};
    }
    // Kept apart from the request's try, so a throw while sending cannot replace the reply with a
    // failure or escape Execute.
    try {
        SendResult(std::move(record));
    } catch (...) {
        // Out of memory: nothing left to report to.
    }
}

void TSearchThread::SendResult(std::unique_ptr<TResult> record)
{
    platform::sendOwned(FormHandle, Msg::SearchResult, 0, std::move(record));
}
