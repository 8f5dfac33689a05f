// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/common/UsageReport.h"

#include <QStringList>

#include "core/common/Settings.h"
#include "core/platform/HttpClient.h"
#include "protocol/CodePage.h"
#include "protocol/ParamEncoding.h"
#include "protocol/Services.h"

namespace protocol = zorvane::protocol;

void SendUsageReport(zorvane::platform::HttpClient& client)
{
    try {
        const QStringList fields{
            protocol::encodedField(protocol::kReportAppField, QStringLiteral("Kestrune")),
            protocol::encodedField(protocol::kReportTypeField, QStringLiteral("1"))};
        client.setURL(StatServiceUrl());
        client.setSendStream(zorvane::protocol::toAnsi(fields.join(QLatin1Char('&'))));
        client.Post(); // the reply is of no interest
    } catch (...) {
        // a report that fails is dropped without a trace
    }
    client.setSendStream({});
}
