// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/login/LoginCheckThread.h"

#include <chrono>
#include <exception>
#include <memory>

#include <QStringList>

#include "core/common/Failure.h"
#include "core/common/LogFile.h"
#include "core/common/MessageNumbers.h"
#include "core/common/Settings.h"
#include "core/common/UsageReport.h"
#include "core/platform/HttpClient.h"
#include "core/workers/BrowserAgent.h"
#include "protocol/CodePage.h"
#include "protocol/ParamEncoding.h"
#include "protocol/QtText.h"
#include "protocol/Services.h"

namespace platform = zorvane::platform;
namespace protocol = zorvane::protocol;

namespace {

// Converted to bytes once, when the program loads.
const QByteArray kSuccessReply = protocol::toQByteArray(protocol::kLoginSuccessReply);
/// Longest a login request may take in all, however its bytes trickle in.
constexpr std::chrono::seconds kLoginDeadline{30};

char foldAscii(char c)
{
    // Only A to Z fold, so 'Q' becomes 'q'. Bytes of 0x80 and above compare exactly.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

/// Byte-wise equality with A-Z folded to a-z and every other byte compared exactly.
bool sameBytesAscii(const QByteArray& a, const QByteArray& b)
{
    // The whole reply must equal the expected one. A single extra byte, such as a trailing
    // newline, makes it unequal.
    if (a.size() != b.size()) {
        return false;
    }
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (foldAscii(a[i]) != foldAscii(b[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

TLoginCheckThread::TLoginCheckThread() = default;

void TLoginCheckThread::Execute()
{
    TFailure failure;
    try {
        // Exceptions thrown by the request or by sending the answer both end up in the handlers
        // below.
        SendAnswer(CheckAccount());
        return;
    } catch (const std::exception& error) {
        failure = FailureOf(error);
    } catch (...) {
        failure = TFailure{FailureKind::Malformed, QStringLiteral("unknown error"), 0};
    }
    // Logging and sending can themselves throw, so they are guarded separately.
    try {
        WriteLog(QStringLiteral("E1"), zorvane::protocol::toAnsi(failure.Text));
        // When the answer was already sent before the throw, no failure follows, so the main side
        // never gets two results.
        if (!m_answered) {
            SendFailure(std::move(failure));
        }
    } catch (...) {
        // Out of memory: nothing left to report to.
    }
}

bool TLoginCheckThread::CheckAccount()
{
    // The name and password become two fields joined with '&' and are posted as an ANSI body.
    const QStringList fields{protocol::encodedField(protocol::kLoginNameField, FLoginName),
                             protocol::encodedField(protocol::kLoginPasswordField, FLoginPassword)};
    platform::HttpClient client;
    // The deadline bounds the whole request, not each read.
    client.setTotalTimeout(kLoginDeadline);
    client.setURL(LoginServiceUrl());
    client.setReference(QByteArray());
    client.setAgent(zorvane::workers::kBrowserAgent);
    client.setSendStream(zorvane::protocol::toAnsi(fields.join(QLatin1Char('&'))));
    // Anything other than the exact success reply, ignoring ASCII case, counts as refused.
    const bool success = sameBytesAscii(client.Post(), kSuccessReply);
    if (success) {
        // Goes out with the login's agent and no referer; its failures are swallowed.
        SendUsageReport(client);
    }
    // Runs after the usage report, so that report can still use the connection.
    client.Abort();
    return success;
}

void TLoginCheckThread::SendAnswer(bool success)
{
    // The flag is set before sending, so a throw from the send does not lead Execute to send a
    // failure as well.
    m_answered = true;
    platform::SendMessage(FMainHandle, Msg::LoginResult, LoginAnswer::Answer,
                          success ? LoginAnswer::Succeeded : LoginAnswer::Refused);
}

void TLoginCheckThread::SendFailure(TFailure failure)
{
    m_answered = true;
    // Ownership of the failure record travels with the message. LoginCheck takes it over with
    // adoptRecord.
    platform::sendOwned(FMainHandle, Msg::LoginResult, LoginAnswer::RequestFailed,
                        std::make_unique<TFailure>(std::move(failure)));
}
