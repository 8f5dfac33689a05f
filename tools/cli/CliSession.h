#pragma once

// One run of zorvane-cli: starts the worker for the command, receives its messages on a
// registered window of the message layer, prints what they carry (through the selection
// of the command line's options) and ends the event loop with the exit status (0 found /
// logged in, 1 nothing / refused, 2 failure).

#include <optional>

#include "CliOptions.h"
#include "ResultSelection.h"
#include "ResultWriter.h"
#include "core/platform/Messages.h"

namespace zorvane::cli {

enum ExitStatus : int
{
    kFound = 0,
    kNothing = 1,
    kFailure = 2
};

class CliSession
{
public:
    CliSession(const CliOptions& options, ResultWriter& writer);
    CliSession(const CliSession&) = delete;
    CliSession& operator=(const CliSession&) = delete;

    /// Starts the command's worker. Returns a status when the command ended at once
    /// (bad input); otherwise the event loop ends with the status once the worker answers.
    std::optional<int> start();

private:
    std::optional<int> startSearch(const QString& keyWords);
    std::optional<int> startPower();
    std::optional<int> startDetail();
    std::optional<int> startLogin();

    void onSearchResult(zorvane::platform::LParam lParam);
    void onThreadOver(zorvane::platform::WParam wParam, zorvane::platform::LParam lParam);
    void onDetail(zorvane::platform::LParam lParam);
    void onLogin(zorvane::platform::LParam lParam);

    /// Passes one result through the selection and prints what comes out; ends the run
    /// once the limit is reached.
    void offer(const ResultLine& result);
    /// Prints what the selection held back, ends the output and the event loop with
    /// `status`; for a result list kFound becomes kNothing when nothing was printed.
    void finish(int status);

    const CliOptions m_options;
    ResultWriter& m_writer;
    ResultSelection m_selection;
    zorvane::platform::MessageWindow m_window;
    bool m_finished = false;
};

} // namespace zorvane::cli
