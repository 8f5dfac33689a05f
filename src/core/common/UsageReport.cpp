#include "core/common/UsageReport.h"

#include <QStringList>

#include "protocol/ParamEncoding.h"
#include "core/common/Settings.h"
#include "protocol/CodePage.h"
#include "core/platform/HttpClient.h"

void SendUsageReport(zorvane::platform::HttpClient& client)
{
    try {
        const QStringList fields{QStringLiteral("AppName=") +
                                     EncodeParam(QStringLiteral("Kestrune")),
                                 QStringLiteral("TongjiType=") + EncodeParam(QStringLiteral("1"))};
        client.setURL(StatServiceUrl());
        client.setSendStream(zorvane::protocol::toAnsi(fields.join(QLatin1Char('&'))));
        client.Post(); // the reply is of no interest
    } catch (...) {
        // a report that fails is dropped without a trace
    }
    client.setSendStream({});
}
