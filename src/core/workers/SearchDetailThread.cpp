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

const QString kRefusalMarker = protocol::toQString(protocol::kRefusalMarker);
const QString kLinkStartMarker = protocol::toQString(protocol::kDetailLinkStart);
const QString kLinkAfterMarker = QStringLiteral("|");
const QString kLinkStopChar = QStringLiteral("\"");
const QString kAddressPrefix = QStringLiteral("ed2k://|");

const QByteArray kStatusRead;
const QByteArray kStatusRefused = QByteArrayLiteral("L");
const QByteArray kStatusError = QByteArrayLiteral("E");

} // namespace

TZYHSearchDetailThread::TZYHSearchDetailThread() = default;

void TZYHSearchDetailThread::Execute()
{
    try {
        if (!FSearchObject) {
            FSearchObject = std::make_shared<TSearchObj>();
        }
        // Only single results are ever fetched; any other kind is answered as an error so
        // that the window is not left waiting.
        const QByteArray status = FFromType == kFromSingleResult ? FetchAddress() : kStatusError;
        SendFinish(status);
    } catch (const std::exception& error) {
        WriteLog(QStringLiteral("E1"), zorvane::protocol::toAnsi(QString::fromUtf8(error.what())));
    } catch (...) {
        WriteLog(QStringLiteral("E1"), QByteArrayLiteral("unknown error"));
    }
}

QByteArray TZYHSearchDetailThread::FetchAddress()
{
    platform::HttpClient client;
    try {
        client.setURL(zorvane::protocol::fromAnsi(FSearchUrl).toUtf8());
        client.setReference(FReferer.toUtf8());
        client.setAgent(zorvane::workers::kBrowserAgent);
        const QString page = QString::fromUtf8(client.Get());
        client.Abort();
        if (page.contains(kRefusalMarker)) {
            return kStatusRefused;
        }
        const QString link =
            GetTextBetween(page, kLinkStartMarker, kLinkAfterMarker, kLinkStopChar);
        FSearchObject->eMuleAddr = kAddressPrefix + link;
        return kStatusRead;
    } catch (...) {
        // A failed request is reported by its outcome code only.
        client.Abort();
        return kStatusError;
    }
}

void TZYHSearchDetailThread::SendFinish(const QByteArray& AStatus)
{
    auto record = std::make_unique<TThreadMessageData>();
    record->ResultData = AStatus;
    record->ResultObject = std::move(FSearchObject); // the window now owns it
    platform::sendOwned(FMainHandle, Msg::GetSingleDetail, static_cast<platform::WParam>(FFromType),
                        std::move(record));
}
