// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One run of zorvane-cli: starts the command through the client's search session (or its
// login check), prints what the session's events carry (through the selection of the
// command line's options) and ends the event loop with the exit status.

#include <optional>
#include <vector>

#include "CliOptions.h"
#include "ResultSelection.h"
#include "ResultWriter.h"
#include "core/common/Failure.h"
#include "core/handoff/DownloadHandOff.h"
#include "core/login/LoginCheck.h"
#include "core/session/SearchSession.h"

namespace zorvane::cli {

/// The exit statuses, as --help and the manual page list them.
enum ExitStatus : int
{
    kFound = 0,   ///< results printed, or the login succeeded
    kNothing = 1, ///< nothing found, or nothing left after the options
    kUsage = 2,   ///< bad usage
    kFailure = 3, ///< a service could not be reached or failed
    kRefused = 4, ///< the service refused (login, daily budget, the site's refusal page)
};

/// The exit status for a failure of this kind.
ExitStatus StatusOf(FailureKind kind);

class CliSession
{
public:
    CliSession(const CliOptions& options, ResultWriter& writer);
    CliSession(const CliSession&) = delete;
    CliSession& operator=(const CliSession&) = delete;

    /// Starts the command. Returns a status when the command ended at once (bad input);
    /// otherwise the event loop ends with the status once the session has answered.
    std::optional<int> start();

private:
    std::optional<int> startLogin();

    void onResults(const std::vector<zorvane::session::FoundResult>& found);
    void onFailed(const QString& what, const TFailure& failure);
    void onAddressFetched(const QString& address);
    void onLogin(zorvane::login::LoginOutcome outcome, const TFailure& failure);
    std::optional<int> startSend();
    void onHandedOver(const zorvane::handoff::HandOffOutcome& outcome);
    /// Prints one result and keeps its ed2k address for --send.
    void print(const ResultLine& line);

    /// Passes one result through the selection and prints what comes out; ends the run
    /// once the limit is reached.
    void offer(const ResultLine& result);
    /// Prints what the selection held back, ends the output and the event loop with
    /// `status`; for a result list kFound becomes kNothing when nothing was printed.
    void finish(int status);

    const CliOptions m_options;
    ResultWriter& m_writer;
    ResultSelection m_selection;
    zorvane::session::SearchSession m_session;
    zorvane::login::LoginCheck m_login;
    zorvane::handoff::DownloadHandOff m_handOff;
    QStringList m_printedLinks; ///< the ed2k addresses printed, for --send
    bool m_finished = false;
};

} // namespace zorvane::cli
