#pragma once

// Records shared by the windows and the worker threads.

#include <cstdint>
#include <memory>

#include <QByteArray>
#include <QString>

#include "core/platform/Messages.h"

/// One found resource, or one request to fetch a resource's ed2k address.
struct TSearchObj
{
    QString KeyWords;             ///< keywords of the powerful search that found it
    QString Caption;              ///< name as the result page shows it
    QString SearchUrl;            ///< address of its detail page (href of its result link)
    QString Referer;              ///< address of the result page it was found on
    QString Size;                 ///< size text, normally "文件大小：" + number + unit
    QString eMuleAddr;            ///< its ed2k address once fetched
    std::int32_t SourceIndex = 0; ///< unused
    std::int32_t SourcePage = 0;  ///< unused
    QString DeatilsControlName;   ///< object name of the address box waiting for it
    zorvane::platform::WindowHandle Handle = 0; ///< handle of that address box
};

using TSearchObjPtr = std::shared_ptr<TSearchObj>;

class TSearchObjList;

/// Heap record of messages 1025 (wParam 5) and 1028; sent by address, freed by the
/// receiving window (see platform::sendOwned / adoptRecord).
struct TThreadMessageData
{
    QByteArray ResultData;                   ///< outcome code: "", "L" or "E"
    TSearchObjPtr ResultObject;              ///< the resource concerned
    TSearchObjList* ResultObjects = nullptr; ///< never filled
};

/// Heap record of message 2024: the whole reply text of the search service.
struct TResult
{
    QString JsonString;
};
