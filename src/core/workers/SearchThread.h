// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Carries one request to the maker's search service (normal search and "try your luck")
// and hands the whole reply text to a window in message 2024 (a heap TResult). A failed
// request leaves the reply empty and says why in the record's Failure.

#include <memory>

#include <QString>

#include "core/common/SharedRecords.h"
#include "core/platform/Messages.h"
#include "core/platform/Thread.h"

class TSearchThread final : public zorvane::platform::Thread
{
public:
    /// Creates the thread with its inputs set and starts it at once (created running).
    static void Create(const QString& AKeyWords, zorvane::platform::WindowHandle AFormHandle);

private:
    struct Key
    {
        explicit Key() = default;
    };

public:
    /// Only Create() makes one (the key is private).
    TSearchThread(Key, const QString& AKeyWords, zorvane::platform::WindowHandle AFormHandle);

protected:
    void Execute() override;

private:
    /// Sends message 2024 with the record (the reply text, or the failure).
    void SendResult(std::unique_ptr<TResult> record);

    const QString KeyWords;
    const zorvane::platform::WindowHandle FormHandle;
};
