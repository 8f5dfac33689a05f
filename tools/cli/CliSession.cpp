// SPDX-License-Identifier: GPL-3.0-or-later
#include "CliSession.h"

#include <QCoreApplication>

#include <nlohmann/json.hpp>

#include "PasswordReader.h"
#include "core/common/TextHelpers.h"

namespace zorvane::cli {

using zorvane::login::LoginOutcome;
using zorvane::session::FoundResult;
using zorvane::session::SearchKind;
using zorvane::session::SearchSession;

namespace {

/// The detail request's id: the cli fetches one address per run.
constexpr int kDetailRequest = 1;

} // namespace

// A Refused failure maps to kRefused, and every other kind to kFailure.
ExitStatus StatusOf(FailureKind kind)
{
    return kind == FailureKind::Refused ? kRefused : kFailure;
}

// Each connection uses the emitting member as its context, so the lambdas stop firing once that
// member is destroyed. Every path ends the event loop, either through finish() or through a direct
// QCoreApplication::exit.
CliSession::CliSession(const CliOptions& options, ResultWriter& writer)
    : m_options(options), m_writer(writer), m_selection(options.selection)
{
    QObject::connect(
        &m_session, &SearchSession::results, &m_session,
        [this](SearchKind, const std::vector<FoundResult>& found) { onResults(found); });
    QObject::connect(&m_session, &SearchSession::finished, &m_session,
                     [this](SearchKind, int) { finish(kFound); });
    QObject::connect(&m_session, &SearchSession::failed, &m_session,
                     [this](SearchKind kind, const TFailure& failure) {
                         onFailed(kind == SearchKind::Service
                                      ? QStringLiteral("the search service")
                                      : QStringLiteral("the powerful search"),
                                  failure);
                     });
    QObject::connect(&m_session, &SearchSession::addressFetched, &m_session,
                     [this](int, const QString& address) { onAddressFetched(address); });
    QObject::connect(&m_session, &SearchSession::addressMissing, &m_session, [this](int) {
        PrintError(QStringLiteral("the detail page holds no ed2k link"));
        finish(kNothing);
    });
    QObject::connect(&m_session, &SearchSession::addressFailed, &m_session,
                     [this](int, const TFailure& failure) {
                         onFailed(QStringLiteral("the detail page"), failure);
                     });
    QObject::connect(
        &m_handOff, &zorvane::handoff::DownloadHandOff::finished, &m_handOff,
        [this](int, const zorvane::handoff::HandOffOutcome& outcome) { onHandedOver(outcome); });
    QObject::connect(
        &m_login, &zorvane::login::LoginCheck::answered, &m_login,
        [this](LoginOutcome outcome, const TFailure& failure) { onLogin(outcome, failure); });
}

// A value means the run ends at once with that status. Nothing means the run continues in the
// event loop until a signal leads to exit. Keywords are joined with single spaces. The return
// after the switch is only reached for a value outside the enum.
std::optional<int> CliSession::start()
{
    const QString words = m_options.arguments.join(QLatin1Char(' '));
    switch (m_options.command) {
    case Command::Search:
        m_session.startNormal(words);
        return std::nullopt;
    case Command::Lucky:
        m_session.startLucky();
        return std::nullopt;
    case Command::Power:
        m_session.startPowerful(words);
        return std::nullopt;
    case Command::Detail:
        // The parser guarantees detail has exactly one argument, so front() is present.
        m_session.fetchAddress(kDetailRequest, m_options.arguments.front());
        return std::nullopt;
    case Command::Login:
        return startLogin();
    case Command::Send:
        return startSend();
    }
    return kUsage;
}

std::optional<int> CliSession::startLogin()
{
    // An empty name (for example an argument of "") or a missing or empty password is a usage
    // error, and no request is made.
    const QString name = m_options.arguments.front();
    if (name.isEmpty()) {
        PrintError(QStringLiteral("enter the user name"));
        return kUsage;
    }
    const std::optional<QString> password = ReadPassword();
    if (!password || password->isEmpty()) {
        PrintError(QStringLiteral("enter the password on standard input"));
        return kUsage;
    }
    m_login.start(name, *password);
    return std::nullopt;
}

std::optional<int> CliSession::startSend()
{
    // Every link is checked before any is handed over, and the first problem ends the run with
    // kUsage.
    for (const QString& link : m_options.arguments) {
        if (const QString problem = zorvane::handoff::LinkProblem(link); !problem.isEmpty()) {
            PrintError(problem);
            return kUsage;
        }
    }
    m_finished = true; // no result list to close
    m_handOff.start(m_options.arguments);
    return std::nullopt;
}

void CliSession::onHandedOver(const zorvane::handoff::HandOffOutcome& outcome)
{
    const bool sendCommand = m_options.command == Command::Send;
    // The accepted links go through nlohmann::json so quotes and backslashes in a link are escaped
    // in the array. When search, lucky or power used --send, only a count goes to standard error,
    // such as 2 of 3 printed.
    if (sendCommand && m_options.json) {
        QStringList quoted;
        for (const QString& link : outcome.accepted) {
            quoted << QString::fromStdString(nlohmann::json(link.toStdString()).dump());
        }
        PrintOut(QLatin1Char('[') + quoted.join(QLatin1Char(',')) + QStringLiteral("]\n"));
    } else if (sendCommand) {
        for (const QString& link : outcome.accepted) {
            PrintOut(link + QLatin1Char('\n'));
        }
    }
    const QString tool =
        zorvane::handoff::DownloadToolName(zorvane::handoff::LoadDownloadToolChoice());
    if (!sendCommand) {
        PrintError(QStringLiteral("sent %1 of %2 ed2k addresses to %3")
                       .arg(outcome.accepted.size())
                       .arg(m_printedLinks.size())
                       .arg(tool));
    }
    int status = kFound;
    if (!outcome.complete()) {
        PrintError(outcome.error);
        status = outcome.refused ? kRefused : kFailure;
    }
    QCoreApplication::exit(status);
}

void CliSession::print(const ResultLine& line)
{
    // Remembers each printed ed2k address so --send can hand over exactly what was printed, in
    // printed order.
    m_writer.write(line);
    if (!line.ed2k.isEmpty()) {
        m_printedLinks << line.ed2k;
    }
}

void CliSession::onResults(const std::vector<FoundResult>& found)
{
    for (const FoundResult& result : found) {
        // A batch can hold more results than the limit allows, and once finish() has run the rest
        // of the batch is dropped.
        if (m_finished) {
            return; // the limit was reached: later results go unread
        }
        const TResultPanelData& data = result.Data;
        offer({data.Name, Trim(data.SizeText), data.Address, data.DetailUrl, result.Bytes});
    }
}

void CliSession::onFailed(const QString& what, const TFailure& failure)
{
    // A failure arriving after the run already finished, for example after --limit was reached, is
    // ignored so it cannot change the status.
    if (m_finished) {
        return;
    }
    PrintError(QStringLiteral("%1 failed (%2): %3")
                   .arg(what, DescribeFailureKind(failure.Kind), failure.Text));
    finish(StatusOf(failure.Kind));
}

void CliSession::onAddressFetched(const QString& address)
{
    // In JSON mode the address goes through the result writer, with only the ed2k and url members
    // filled, so the output has the same shape as a result list.
    if (m_options.json) {
        m_writer.write({QString(), QString(), address, m_options.arguments.front(), std::nullopt});
    } else {
        PrintOut(address + QLatin1Char('\n'));
    }
    finish(kFound);
}

void CliSession::onLogin(LoginOutcome outcome, const TFailure& failure)
{
    const bool success = outcome == LoginOutcome::Succeeded;
    // JSON mode prints the outcome either way, while plain mode prints only on success and leaves
    // the reasons to standard error.
    if (m_options.json) {
        PrintOut(success ? QStringLiteral("{\"success\":true}\n")
                         : QStringLiteral("{\"success\":false}\n"));
    } else if (success) {
        PrintOut(QStringLiteral("login succeeded\n"));
    }
    int status = kFound;
    if (outcome == LoginOutcome::Refused) {
        PrintError(QStringLiteral("login refused: wrong name or password"));
        status = kRefused;
    } else if (outcome == LoginOutcome::Failed) {
        PrintError(QStringLiteral("the login service failed (%1): %2")
                       .arg(DescribeFailureKind(failure.Kind), failure.Text));
        status = StatusOf(failure.Kind);
    }
    m_finished = true; // no result list to close
    QCoreApplication::exit(status);
}

void CliSession::offer(const ResultLine& result)
{
    // The selection may hold a result back, for example until sorting, or return several results
    // at once. Once it is full the run ends, and the worker stops after the page in flight.
    for (const ResultLine& line : m_selection.offer(result)) {
        print(line);
    }
    if (m_selection.full()) {
        finish(kFound); // ending the run stops the worker after the page in flight
    }
}

void CliSession::finish(int status)
{
    // Runs only once. Results still held by the selection (the sorted ones under --sort) are
    // printed before the count is checked. So a run whose options left nothing exits with kNothing
    // even after results arrived.
    if (m_finished) {
        return;
    }
    m_finished = true;
    for (const ResultLine& line : m_selection.finish()) {
        print(line);
    }
    const bool resultList = m_options.command == Command::Search ||
                            m_options.command == Command::Lucky ||
                            m_options.command == Command::Power;
    if (resultList && status == kFound && m_writer.count() == 0) {
        status = kNothing; // nothing found, or nothing left after the options
    }
    // The output is closed before any hand-off starts. With --send the exit status then comes from
    // onHandedOver, and when no ed2k address was printed the run exits with kNothing.
    m_writer.finish();
    if (resultList && m_options.send && status == kFound) {
        if (m_printedLinks.isEmpty()) {
            PrintError(QStringLiteral("--send: the results printed hold no ed2k address "
                                      "(a powerful search's come from detail URL)"));
            QCoreApplication::exit(kNothing);
            return;
        }
        m_handOff.start(m_printedLinks); // the run ends with its answer
        return;
    }
    QCoreApplication::exit(status);
}

} // namespace zorvane::cli
