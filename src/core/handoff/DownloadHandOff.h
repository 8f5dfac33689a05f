// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Hands ed2k links to the download tool chosen in the settings without blocking its
// thread, for the window and zorvane-cli alike. start() reads the choice, fetches the
// daemon's password from the secret store when the choice needs it (asynchronously,
// through QtKeychain), then runs HandOver() on a worker thread; finished() answers on
// the starting thread, which must run an event loop, exactly once per start().
// Destroying the object drops late answers; the worker then ends quietly.

#include <QObject>
#include <QStringList>

#include "core/handoff/HandOver.h"
#include "core/platform/Messages.h"

namespace zorvane::handoff {

class DownloadHandOff : public QObject
{
    Q_OBJECT

public:
    explicit DownloadHandOff(QObject* parent = nullptr);

    /// Starts handing `links` over; returns the request number that finished() carries.
    int start(const QStringList& links);

    /// Hand-offs started and not yet answered.
    int running() const { return m_running; }

Q_SIGNALS:
    void finished(int request, const zorvane::handoff::HandOffOutcome& outcome);

private:
    void startWorker(int request, const DownloadToolChoice& choice, const QString& password,
                     const QStringList& links);
    void answer(int request, const HandOffOutcome& outcome);

    zorvane::platform::MessageWindow m_window;
    int m_lastRequest = 0;
    int m_running = 0;
};

} // namespace zorvane::handoff

Q_DECLARE_METATYPE(zorvane::handoff::HandOffOutcome)
