#include "CliSession.h"

#include <memory>

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>

#include "PasswordReader.h"
#include "core/session/FileSize.h"
#include "core/session/ServiceReply.h"
#include "core/session/SizeBytes.h"
#include "core/common/LogFile.h"
#include "core/common/MessageNumbers.h"
#include "core/common/SharedRecords.h"
#include "core/common/TextHelpers.h"
#include "core/login/LoginCheckThread.h"
#include "protocol/CodePage.h"
#include "protocol/QtText.h"
#include "protocol/ResourceSite.h"
#include "core/platform/Thread.h"
#include "core/workers/ExtractPageThread.h"
#include "core/workers/SearchDetailThread.h"
#include "core/workers/SearchThread.h"

namespace platform = zorvane::platform;

namespace zorvane::cli {

namespace {

const QString kSizePrefix = protocol::toQString(protocol::kSizeLabel);
const QString kAddressPrefix = QStringLiteral("ed2k://|");

/// The last line of the newest "E1" log file: the worker logs its failure just before it
/// reports it. Empty when there is none.
QString lastLoggedFailure()
{
    const QDir day(LogFolder() + QLatin1Char('/') + QDate::currentDate().toString(Qt::ISODate));
    const QFileInfoList files =
        day.entryInfoList({QStringLiteral("E1_*.log")}, QDir::Files, QDir::Time);
    if (files.isEmpty()) {
        return QString();
    }
    QFile file(files.front().filePath());
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    return zorvane::protocol::fromAnsi(lines.back().trimmed());
}

/// The size of a powerful-search result as the result list shows it.
QString powerSizeText(const QString& size)
{
    return size.startsWith(kSizePrefix) ? size.mid(kSizePrefix.size()) : size;
}

} // namespace

CliSession::CliSession(const CliOptions& options, ResultWriter& writer)
    : m_options(options), m_writer(writer), m_selection(options.selection)
{
    m_window.setHandler(Msg::SearchResult,
                        [this](platform::WParam, platform::LParam l) { onSearchResult(l); });
    m_window.setHandler(Msg::ThreadOver,
                        [this](platform::WParam w, platform::LParam l) { onThreadOver(w, l); });
    m_window.setHandler(Msg::GetSingleDetail,
                        [this](platform::WParam, platform::LParam l) { onDetail(l); });
    m_window.setHandler(Msg::LoginResult,
                        [this](platform::WParam, platform::LParam l) { onLogin(l); });
}

std::optional<int> CliSession::start()
{
    switch (m_options.command) {
    case Command::Search: {
        // The main window sends its keyword box without any blank.
        QString keyWords = m_options.arguments.join(QLatin1Char(' '));
        keyWords.remove(QLatin1Char(' '));
        return startSearch(keyWords);
    }
    case Command::Lucky:
        return startSearch(QString());
    case Command::Power:
        return startPower();
    case Command::Detail:
        return startDetail();
    case Command::Login:
        return startLogin();
    }
    return kFailure;
}

std::optional<int> CliSession::startSearch(const QString& keyWords)
{
    TSearchThread::Create(keyWords, m_window.handle());
    return std::nullopt;
}

std::optional<int> CliSession::startPower()
{
    auto thread = std::make_unique<TZYHExtractPageThread>();
    thread->setKeyWords(zorvane::protocol::toAnsi(Trim(m_options.arguments.join(QLatin1Char(' ')))));
    thread->setMainHandle(m_window.handle());
    platform::Thread::start(std::move(thread));
    return std::nullopt;
}

std::optional<int> CliSession::startDetail()
{
    auto request = std::make_shared<TSearchObj>();
    request->DeatilsControlName = QStringLiteral("cli");
    auto thread = std::make_unique<TZYHSearchDetailThread>();
    thread->setSearchUrl(zorvane::protocol::toAnsi(m_options.arguments.front()));
    thread->setReferer(QString());
    thread->setKeyWords(QString());
    thread->setMainHandle(m_window.handle());
    thread->setSearchObject(std::move(request));
    thread->setFromType(TZYHSearchDetailThread::kFromSingleResult);
    platform::Thread::start(std::move(thread));
    return std::nullopt;
}

std::optional<int> CliSession::startLogin()
{
    const QString name = m_options.arguments.front();
    if (name.isEmpty()) {
        PrintError(QStringLiteral("enter the user name"));
        return kFailure;
    }
    const std::optional<QString> password = ReadPassword();
    if (!password || password->isEmpty()) {
        PrintError(QStringLiteral("enter the password on standard input"));
        return kFailure;
    }
    auto thread = std::make_unique<TLoginCheckThread>();
    thread->setLoginName(Trim(name));
    thread->setLoginPassword(Trim(*password));
    thread->setMainHandle(m_window.handle());
    platform::Thread::start(std::move(thread));
    return std::nullopt;
}

void CliSession::onSearchResult(platform::LParam lParam)
{
    const QString reply = platform::adoptRecord<TResult>(lParam)->JsonString;
    if (reply.isEmpty()) {
        PrintError(QStringLiteral("the search service did not answer"));
        finish(kFailure);
        return;
    }
    const auto items = ParseServiceReply(reply);
    if (!items) {
        PrintError(QStringLiteral("the search service sent a reply that is not a JSON array"));
        finish(kFailure);
        return;
    }
    // Element 0 describes the search itself and is never shown.
    for (std::size_t i = 1; i < items->size() && !m_finished; ++i) {
        const TServiceItem& item = (*items)[i];
        offer({item.Name, Trim(FormatFileSize(item.Size)), item.Ed2k, QString(),
               FileSizeBytes(item.Size)});
    }
    finish(kFound);
}

void CliSession::onThreadOver(platform::WParam wParam, platform::LParam lParam)
{
    switch (wParam) {
    case TZYHExtractPageThread::kOneResult: {
        const auto data = platform::adoptRecord<TThreadMessageData>(lParam);
        const TSearchObj& result = *data->ResultObject;
        offer({result.Caption, powerSizeText(result.Size), QString(), result.SearchUrl,
               SizeTextBytes(result.Size)});
        break;
    }
    case TZYHExtractPageThread::kAllPagesRead:
        finish(kFound);
        break;
    case TZYHExtractPageThread::kNothingFound:
        finish(kNothing);
        break;
    case TZYHExtractPageThread::kFailed:
        PrintError(QStringLiteral("the powerful search failed: %1 (log under %2)")
                       .arg(lastLoggedFailure(), LogFolder()));
        finish(kFailure);
        break;
    default:
        break; // the count notice needs no answer
    }
}

void CliSession::onDetail(platform::LParam lParam)
{
    const auto data = platform::adoptRecord<TThreadMessageData>(lParam);
    if (data->ResultData == "L") {
        PrintError(QStringLiteral("the resource site refuses more requests today (overloaded)"));
        finish(kFailure);
    } else if (!data->ResultData.isEmpty()) {
        PrintError(
            QStringLiteral("could not read the detail page %1").arg(m_options.arguments.front()));
        finish(kFailure);
    } else if (data->ResultObject->eMuleAddr == kAddressPrefix) {
        PrintError(QStringLiteral("the detail page holds no ed2k link"));
        finish(kNothing);
    } else if (m_options.json) {
        m_writer.write({QString(), QString(), data->ResultObject->eMuleAddr,
                        m_options.arguments.front(), std::nullopt});
        finish(kFound);
    } else {
        PrintOut(data->ResultObject->eMuleAddr + '\n');
        finish(kFound);
    }
}

void CliSession::onLogin(platform::LParam lParam)
{
    const bool success = lParam == 1;
    if (m_options.json) {
        PrintOut(success ? QStringLiteral("{\"success\":true}\n")
                         : QStringLiteral("{\"success\":false}\n"));
    } else if (success) {
        PrintOut(QStringLiteral("login succeeded\n"));
    } else {
        PrintError(QStringLiteral("login failed"));
    }
    m_finished = true; // no result list to close
    QCoreApplication::exit(success ? kFound : kNothing);
}

void CliSession::offer(const ResultLine& result)
{
    if (m_finished) {
        return; // the limit was reached: later results of the worker go unread
    }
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
