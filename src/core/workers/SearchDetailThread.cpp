// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/workers/SearchDetailThread.h"

#include <exception>
#include <memory>

#include "core/common/LogFile.h"
#include "core/common/MessageNumbers.h"
#include "core/common/SharedRecords.h"
#include "core/common/TextHelpers.h"
#include "core/platform/HttpClient.h"
#include "core/workers/BrowserAgent.h"
#include "protocol/CodePage.h"
#include "protocol/QtText.h"
#include "protocol/ResourceSite.h"

namespace platform = zorvane::platform;
namespace protocol = zorvane::protocol;

namespace {

// Built once from the protocol constants so they can be compared with the page after it is decoded
// to QString.
const QString kRefusalMarker = protocol::toQString(protocol::kRefusalMarker);
const QString kLinkStartMarker = protocol::toQString(protocol::kDetailLinkStart);
const QString kLinkAfterMarker = QStringLiteral("|");
const QString kLinkStopChar = QStringLiteral("\"");

} // namespace

TZYHSearchDetailThread::TZYHSearchDetailThread() = default;

void TZYHSearchDetailThread::Execute()
{
    // Whatever escapes from here, including a failed send, can only be logged, because no message
    // reaches the window.
    try {
        // SendFinish always needs an object to hand over, even when none was set before the start.
        if (!FSearchObject) {
            FSearchObject = std::make_shared<TSearchObj>();
        }
        // Only single results are ever fetched; any other kind is answered as an error so
        // that the window is not left waiting.
        std::optional<TFailure> failure;
        QByteArray status;
        if (FFromType == kFromSingleResult) {
            status = FetchAddress(failure);
        } else {
            status = DetailOutcome::Error;
            failure = TFailure{FailureKind::Malformed,
                               QStringLiteral("unknown request kind %1").arg(FFromType), 0};
        }
        // Both branches end here, so the window gets message 1028 unless making or sending the
        // record throws.
        SendFinish(status, std::move(failure));
    } catch (const std::exception& error) {
        WriteLog(QStringLiteral("E1"), zorvane::protocol::toAnsi(QString::fromUtf8(error.what())));
    } catch (...) {
        WriteLog(QStringLiteral("E1"), QByteArrayLiteral("unknown error"));
    }
}

QByteArray TZYHSearchDetailThread::FetchAddress(std::optional<TFailure>& failure)
{
    // Declared outside the try so that each catch handler can still abort the request.
    platform::HttpClient client;
    try {
        // FSearchUrl holds the 8-bit code page form. fromAnsi decodes it and toUtf8 re-encodes it
        // for the client.
        client.setURL(zorvane::protocol::fromAnsi(FSearchUrl).toUtf8());
        client.setReference(FReferer.toUtf8());
        client.setAgent(zorvane::workers::kBrowserAgent);
        const QString page = QString::fromUtf8(client.Get());
        // The connection is released once the page is in, before the page is examined.
        client.Abort();
        // The refusal check comes before the cut, so a refusal page never fills eMuleAddr.
        if (page.contains(kRefusalMarker)) {
            failure = TFailure{FailureKind::Refused,
                               QStringLiteral("the resource site refuses more requests today (%1)")
                                   .arg(zorvane::protocol::fromAnsi(FSearchUrl)),
                               0};
            return DetailOutcome::Refused;
        }
        const QString link =
            GetTextBetween(page, kLinkStartMarker, kLinkAfterMarker, kLinkStopChar);
        // When the cut gives an empty string, the address is the prefix alone, which the header
        // treats as a page without an ed2k link.
        FSearchObject->eMuleAddr = kEd2kAddressPrefix + link;
        return DetailOutcome::Read;
    } catch (const std::exception& error) {
        // A failed request is reported by its outcome code and the reason, not logged.
        client.Abort();
        // FailureOf turns the exception into the kind and reason the window shows.
        failure = FailureOf(error);
        return DetailOutcome::Error;
    } catch (...) {
        client.Abort();
        failure = TFailure{FailureKind::Malformed, QStringLiteral("unknown error"), 0};
        return DetailOutcome::Error;
    }
}

void TZYHSearchDetailThread::SendFinish(const QByteArray& AStatus, std::optional<TFailure> failure)
{
    auto record = std::make_unique<TThreadMessageData>();
    record->ResultData = AStatus;
    record->Failure = std::move(failure);
    // After the move this thread holds no object; the window is its only owner.
    record->ResultObject = std::move(FSearchObject); // the window now owns it
    platform::sendOwned(FMainHandle, Msg::GetSingleDetail, FFromType, std::move(record));
}
