// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The search key: the one form in which names and keywords are compared, made by the
// same function at import, at query time, for the service and for the site.
//
// A text is brought to Unicode NFKC, case folded, converted from traditional to
// simplified Chinese (OpenCC, t2s), and every separator, punctuation and control
// character (Unicode categories Z*, P*, Cc, Cf) is removed. The places where such
// characters stood split the key into words: a keyword "starts a word" of a name when
// the name's key holds it at one of those places.

#include <string>
#include <string_view>
#include <vector>

namespace zorvane::server {

/// The key of `text` split at the removed characters; empty words are dropped, so the
/// concatenation of the words is the key. Invalid UTF-8 is read with replacement
/// characters.
std::vector<std::string> searchKeyWords(std::string_view text);

/// The key of `text`: its key words joined.
std::string searchKey(std::string_view text);

/// Typed keywords as the search compares them: split at blanks (ASCII white space and
/// U+3000), each word keyed; words whose key is empty and repeated keys are dropped, at
/// most `maxWords` kept. Empty when nothing is left to look for.
std::vector<std::string> keywordKeys(std::string_view keywords, std::size_t maxWords = 16);

} // namespace zorvane::server
