// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The window messages by which the workers report, and the codes they carry: one place
// for every number and outcome code, so that no receiver spells a bare number.

#include <QByteArray>

/// Window message numbers.
namespace Msg {
/// TSearchThread → the search session: lParam a heap TResult (the reply, or its failure).
inline constexpr unsigned SearchResult = 2024;
/// TZYHExtractPageThread → the search session: wParam a PowerNotice code below.
inline constexpr unsigned ThreadOver = 1025;
/// TLoginCheckThread → the login check: wParam a LoginAnswer code below.
inline constexpr unsigned LoginResult = 1026;
/// TZYHSearchDetailThread → the search session: lParam a heap TThreadMessageData whose
/// ResultData is a DetailOutcome below.
inline constexpr unsigned GetSingleDetail = 1028;
/// TZYHExtractPageThread → the search session: wParam the result page being read (from
/// 1), lParam the number of result pages the site has (the search reads ten at most).
inline constexpr unsigned PageProgress = 1029;
/// The download tool hand-off's worker → DownloadHandOff: wParam the request, lParam a
/// heap HandOffOutcome.
inline constexpr unsigned HandOffDone = 1030;
} // namespace Msg

/// wParam values of message 1025. Every powerful search ends with exactly one of
/// AllPagesRead, Failed and NothingFound.
namespace PowerNotice {
inline constexpr unsigned AllPagesRead = 1; ///< lParam 0
/// lParam the site's result count, or CountOverPageLimit when it spans more pages than
/// are read.
inline constexpr unsigned CountNotice = 2;
inline constexpr unsigned Failed = 3;       ///< lParam a heap TFailure
inline constexpr unsigned NothingFound = 4; ///< the site found nothing or sent its home page
inline constexpr unsigned OneResult = 5;    ///< lParam a heap TThreadMessageData
/// The count notice's lParam when the results span more pages than a search reads.
inline constexpr long CountOverPageLimit = 100;

/// True for the codes that end a search.
constexpr bool endsSearch(unsigned code)
{
    return code == AllPagesRead || code == Failed || code == NothingFound;
}
} // namespace PowerNotice

/// Message 1026: wParam Answer with lParam Succeeded or Refused, or wParam RequestFailed
/// with lParam a heap TFailure (the service could not be asked).
namespace LoginAnswer {
inline constexpr unsigned Answer = 0;
inline constexpr unsigned RequestFailed = 1;
inline constexpr long Succeeded = 1;
inline constexpr long Refused = 0;
} // namespace LoginAnswer

/// ResultData of message 1028; compared without letter case.
namespace DetailOutcome {
inline const QByteArray Read;                             ///< the page was read
inline const QByteArray Refused = QByteArrayLiteral("L"); ///< the site's refusal page
inline const QByteArray Error = QByteArrayLiteral("E");   ///< the request failed
} // namespace DetailOutcome

/// wParam of message 1028: the request kind; only single results are fetched.
inline constexpr unsigned kFromSingleResult = 1;
