#pragma once

// Reads the detail page of one powerful-search result, cuts its ed2k link out and hands
// the filled TSearchObj back in message 1028 with an outcome code: "" (page read), "L"
// (the site's refusal page) or "E" (the request failed).

#include <functional>

#include <QByteArray>
#include <QString>

#include "core/common/SharedRecords.h"
#include "core/platform/Messages.h"
#include "core/platform/Thread.h"

class TZYHSearchDetailThread final : public zorvane::platform::Thread
{
public:
    using TOnLogDetail = std::function<void(const QByteArray& S, TSearchObj* Obj, int I)>;
    using TOnFinishDetail = TOnLogDetail;

    /// Request kinds; only one result at a time is in use.
    static constexpr int kFromSingleResult = 1;

    TZYHSearchDetailThread(); ///< suspended: nothing runs until Thread::start

    void setSearchUrl(const QByteArray& url) { FSearchUrl = url; } ///< 8-bit, code page 936
    void setReferer(const QString& referer) { FReferer = referer; }
    void setKeyWords(const QString& keyWords) { FKeyWords = keyWords; }
    void setMainHandle(zorvane::platform::WindowHandle handle) { FMainHandle = handle; }
    void setSearchObject(TSearchObjPtr obj) { FSearchObject = std::move(obj); }
    void setFromType(int fromType) { FFromType = fromType; }
    void setOnLog(TOnLogDetail handler) { FOnLog = std::move(handler); }
    void setOnFinish(TOnFinishDetail handler) { FOnFinish = std::move(handler); }

protected:
    void Execute() override;

private:
    /// Reads the page and fills the object; returns the outcome code.
    QByteArray FetchAddress();
    /// Sends message 1028 with a new TThreadMessageData holding AStatus and the object.
    void SendFinish(const QByteArray& AStatus);

    QByteArray FSearchUrl;
    QString FReferer;
    QString FKeyWords; ///< not used by the request
    zorvane::platform::WindowHandle FMainHandle = 0;
    TSearchObjPtr FSearchObject;
    int FFromType = kFromSingleResult;
    TOnLogDetail FOnLog;       ///< never called
    TOnFinishDetail FOnFinish; ///< never called
};
