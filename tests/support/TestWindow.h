// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one recorder of what workers send: a small window that owns a registered handle of
// the message layer, records every message the workers send to it (adopting the heap
// records they pass) and runs the event loop while the workers work. The message boxes a
// widget shows are recorded by testing::MessageRecorder (support/gui) instead.

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QString>

#include "core/common/SearchObjList.h"
#include "core/common/SharedRecords.h"
#include "core/platform/Messages.h"

namespace zorvane::testkit {

/// One message as the window received it, with the contents of its record.
struct Received
{
    unsigned message = 0;
    zorvane::platform::WParam wParam = 0;
    zorvane::platform::LParam lParam = 0; ///< the number, or 0 for a record
    QString jsonString;                   ///< message 2024
    QByteArray resultData;                ///< messages 1025/5 and 1028
    TSearchObjPtr object;                 ///< messages 1025/5 and 1028
    std::optional<TFailure> failure;      ///< 2024, 1025/3, 1026/1 and 1028: why it failed
    bool inSearchObjList = false;         ///< the object was in SearchObjList on arrival
};

class TestWindow : public QObject
{
public:
    using Observer = std::function<void(const Received&)>;

    TestWindow();
    ~TestWindow() override;

    zorvane::platform::WindowHandle handle() const { return m_window.handle(); }

    /// Called on the GUI thread for each message, while its sender waits.
    void setObserver(Observer observer) { m_observer = std::move(observer); }
    /// Records the page progress messages (1029) too; left out unless asked for.
    void recordPageProgress();

    const std::vector<Received>& messages() const { return m_messages; }
    /// The messages numbered `message` (and with `wParam`, when given), in arrival order.
    std::vector<Received> messages(unsigned message, int wParam = -1) const;

    /// Runs the event loop until `done` holds or `limit` passes (a guard against hangs);
    /// returns whether `done` held.
    bool runUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds limit = std::chrono::seconds(60));
    /// Runs the event loop until `count` messages numbered `message` arrived.
    bool runUntilCount(unsigned message, std::size_t count,
                       std::chrono::milliseconds limit = std::chrono::seconds(60));

private:
    void record(Received received);

    zorvane::platform::MessageWindow m_window;
    std::vector<Received> m_messages;
    Observer m_observer;
};

/// Waits until every worker thread has ended; true when none is left.
bool waitForWorkers();

} // namespace zorvane::testkit
