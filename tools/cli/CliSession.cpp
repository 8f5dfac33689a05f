// SPDX-License-Identifier: GPL-3.0-or-later
#include "CliSession.h"

#include <QCoreApplication>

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

ExitStatus StatusOf(FailureKind kind)
{
    return kind == FailureKind::Refused ? kRefused : kFailure;
}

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
        &m_login, &zorvane::login::LoginCheck::answered, &m_login,
        [this](LoginOutcome outcome, const TFailure& failure) { onLogin(outcome, failure); });
}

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
        m_session.fetchAddress(kDetailRequest, m_options.arguments.front());
        return std::nullopt;
    case Command::Login:
        return startLogin();
    }
    return kUsage;
}

std::optional<int> CliSession::startLogin()
{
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

void CliSession::onResults(const std::vector<FoundResult>& found)
{
    for (const FoundResult& result : found) {
        if (m_finished) {
            return; // the limit was reached: later results go unread
        }
        const TResultPanelData& data = result.Data;
        offer({data.Name, Trim(data.SizeText), data.Address, data.DetailUrl, result.Bytes});
    }
}

void CliSession::onFailed(const QString& what, const TFailure& failure)
{
    if (m_finished) {
        return;
    }
    PrintError(QStringLiteral("%1 failed (%2): %3")
                   .arg(what, DescribeFailureKind(failure.Kind), failure.Text));
    finish(StatusOf(failure.Kind));
}

void CliSession::onAddressFetched(const QString& address)
{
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
    for (const ResultLine& line : m_selection.offer(result)) {
        m_writer.write(line);
    }
    if (m_selection.full()) {
        finish(kFound); // ending the run stops the worker after the page in flight
    }
}

void CliSession::finish(int status)
{
    if (m_finished) {
        return;
    }
    m_finished = true;
    for (const ResultLine& line : m_selection.finish()) {
        m_writer.write(line);
    }
    const bool resultList = m_options.command == Command::Search ||
                            m_options.command == Command::Lucky ||
                            m_options.command == Command::Power;
    if (resultList && status == kFound && m_writer.count() == 0) {
        status = kNothing; // nothing found, or nothing left after the options
    }
    m_writer.finish();
    QCoreApplication::exit(status);
}

} // namespace zorvane::cli
