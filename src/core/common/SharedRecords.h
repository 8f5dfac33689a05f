// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Records shared by the windows and the worker threads.

#include <memory>
#include <optional>

#include <QByteArray>
#include <QString>

#include "core/common/Failure.h"
#include "core/platform/Messages.h"

/// One found resource, or one request to fetch a resource's ed2k address.
struct TSearchObj
{
    QString KeyWords;           ///< keywords of the powerful search that found it
    QString Caption;            ///< name as the result page shows it
    QString SearchUrl;          ///< address of its detail page (href of its result link)
    QString Referer;            ///< address of the result page it was found on
    QString Size;               ///< size text, normally "文件大小：" + number + unit
    QString eMuleAddr;          ///< its ed2k address once fetched
    QString DeatilsControlName; ///< a readable name of what waits for the address
    /// A handle naming the request that waits for the address; it comes back unchanged.
    zorvane::platform::WindowHandle Handle = 0;
};

using TSearchObjPtr = std::shared_ptr<TSearchObj>;

/// Heap record of messages 1025 (wParam 5) and 1028; sent by address, freed by the
/// receiving window (see platform::sendOwned / adoptRecord).
struct TThreadMessageData
{
    QByteArray ResultData;           ///< outcome code of 1028 (DetailOutcome)
    TSearchObjPtr ResultObject;      ///< the resource concerned
    std::optional<TFailure> Failure; ///< 1028: why the address could not be fetched
};

/// Heap record of message 2024: the whole reply text of the search service, or why the
/// request failed.
struct TResult
{
    QString JsonString;              ///< empty when the request failed
    std::optional<TFailure> Failure; ///< set when the request failed
};
