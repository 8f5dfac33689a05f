// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How the catalogue's search index sees names and keywords: the terms stored for a
// name, the terms that find the candidates of each rank, and the rank a name reaches for
// given keyword keys.
//
// Each name is stored in the index in the order of its length (shorter names first, then
// newer ones; see server/storage/OrderKey.h), so that reading the index in order yields
// the best candidates first. Its terms, each the hexadecimal UTF-8 of a piece of the
// name's search key behind a letter, are:
//   e  a hash of the whole key (exact match);
//   p  the first 1, 2 and 3 characters of the key (key starts with the keyword);
//   w  the first 1, 2 and 3 characters from each word start (keyword starts a word);
//   g  every piece of 1, 2 and 3 characters (keyword anywhere).
// A keyword of up to three characters is one term; a longer one needs the terms of its
// three-character pieces, and the candidates are checked against the stored key words.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::server {

/// A name's search key with the places where its words start.
struct KeyedName
{
    std::string key;
    std::vector<std::size_t> wordStarts; ///< byte offsets into key

    static KeyedName fromWords(const std::vector<std::string>& words);
    /// From the stored form: the key words joined by single blanks (a key holds no blank).
    static KeyedName fromStored(std::string_view stored);
    std::string stored() const;
};

/// Ranks of a match, best first; the order of results.
enum class MatchRank
{
    Exact,     ///< the name's key equals the keywords' keys joined
    Prefix,    ///< the name's key starts with them
    WordStart, ///< each keyword starts a word of the name
    Contains,  ///< each keyword is somewhere in the name's key
};

inline constexpr MatchRank kMatchRanks[] = {MatchRank::Exact, MatchRank::Prefix,
                                            MatchRank::WordStart, MatchRank::Contains};

/// The index terms of a name, each once, in byte order.
std::vector<std::string> indexTermList(const KeyedName& name);

/// The terms that every name of `rank` for the keyword keys has, each once: the names
/// having all of them include every name of the rank; the caller checks each with rankOf.
std::vector<std::string> rankTerms(MatchRank rank, const std::vector<std::string>& keys);

/// The rank `name` reaches for the keyword keys; nullopt when it does not match.
std::optional<MatchRank> rankOf(const KeyedName& name, const std::vector<std::string>& keys);

} // namespace zorvane::server
