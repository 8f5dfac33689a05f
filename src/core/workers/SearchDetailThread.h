// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reads the detail page of one powerful-search result, cuts its ed2k link out and hands
// the filled TSearchObj back in message 1028 with an outcome code (DetailOutcome): Read
// (page read), Refused (the site's refusal page) or Error (the request failed); the
// record's Failure says why for the last two.

#include <optional>

#include <QByteArray>
#include <QString>

#include "core/common/MessageNumbers.h"
#include "core/common/SharedRecords.h"
#include "core/platform/Messages.h"
#include "core/platform/Thread.h"

/// What a fetched address starts with: the worker puts the link it cut out after it, so
/// the prefix alone means the page held no ed2k link.
inline const QString kEd2kAddressPrefix = QStringLiteral("ed2k://|");

class TZYHSearchDetailThread final : public zorvane::platform::Thread
{
public:
    TZYHSearchDetailThread(); ///< suspended: nothing runs until Thread::start

    void setSearchUrl(const QByteArray& url) { FSearchUrl = url; } ///< 8-bit, code page 936
    void setReferer(const QString& referer) { FReferer = referer; }
    void setMainHandle(zorvane::platform::WindowHandle handle) { FMainHandle = handle; }
    void setSearchObject(TSearchObjPtr obj) { FSearchObject = std::move(obj); }
    void setFromType(unsigned fromType) { FFromType = fromType; }

protected:
    void Execute() override;

private:
    /// Reads the page and fills the object; returns the outcome code, and in `failure`
    /// why when it is not Read.
    QByteArray FetchAddress(std::optional<TFailure>& failure);
    /// Sends message 1028 with a new TThreadMessageData holding AStatus, the failure and
    /// the object.
    void SendFinish(const QByteArray& AStatus, std::optional<TFailure> failure);

    QByteArray FSearchUrl;
    QString FReferer;
    zorvane::platform::WindowHandle FMainHandle = 0;
    TSearchObjPtr FSearchObject;
    unsigned FFromType = kFromSingleResult;
};
