// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/domain/CatalogueTerms.h"

#include <algorithm>
#include <set>

namespace zorvane::server {

namespace {

// Pieces are counted in characters, not bytes: the 'p', 'w' and 'g' terms cover 1, 2 and 3
// characters, and a longer keyword is looked up by its three-character pieces.
constexpr std::size_t kMaxPiece = 3;
/// Pieces of a long keyword used as terms; the check of the candidates does the rest.
constexpr std::size_t kMaxPiecesPerKeyword = 3;

// A UTF-8 continuation byte has the form 10xxxxxx, so masking the top two bits and comparing with
// 0x80 tells it apart from ASCII and lead bytes.
bool isContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

/// Byte offsets of the characters of UTF-8 `text`, plus its size at the end.
std::vector<std::size_t> characterOffsets(std::string_view text)
{
    // The character count is offsets.size() - 1: "aé" (61 C3 A9) gives {0, 1, 3}, two characters;
    // empty text gives {0}, none.
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!isContinuation(text[i])) {
            offsets.push_back(i);
        }
    }
    offsets.push_back(text.size());
    return offsets;
}

// Two lowercase digits per byte, high half first, so every term is plain ASCII whatever bytes the
// key holds: 0xC3 becomes "c3".
std::string hex(std::string_view bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += kDigits[b >> 4];
        out += kDigits[b & 0xF];
    }
    return out;
}

std::string term(char kind, std::string_view piece)
{
    // The kind letter keeps terms of different kinds apart: the piece "ab" is "p6162" as a prefix
    // term and "g6162" as a contains term.
    return kind + hex(piece);
}

/// FNV-1a, 64 bits: the same value on every platform and build.
std::string exactTerm(std::string_view key)
{
    // The standard FNV-1a offset basis and prime; the eight bytes are written most significant
    // first, so the term does not depend on the machine's byte order.
    std::uint64_t hash = 0xCBF29CE484222325ULL;
    for (const char c : key) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001B3ULL;
    }
    std::string bytes(8, '\0');
    for (int i = 0; i < 8; ++i) {
        bytes[static_cast<std::size_t>(i)] = static_cast<char>(hash >> (56 - 8 * i));
    }
    return term('e', bytes);
}

/// Up to three characters of `text` from byte offset `from`.
std::string_view leading(std::string_view text, std::size_t from)
{
    // Each step passes one lead byte and its continuation bytes, so the piece never ends inside a
    // character; it stops early at the end of the text.
    std::size_t end = from;
    for (std::size_t count = 0; end < text.size() && count < kMaxPiece; ++count) {
        ++end;
        while (end < text.size() && isContinuation(text[end])) {
            ++end;
        }
    }
    return text.substr(from, end - from);
}

/// The terms that every name containing `key` has.
void addContainsTerms(std::set<std::string>& terms, std::string_view key)
{
    // A key of up to three characters is itself a 'g' term. A longer one has length - 2 pieces: an
    // eight-character key has 6, and the spread indices 0, 5/2 = 2 and 10/2 = 5 pick its pieces at
    // characters 0, 2 and 5.
    const auto offsets = characterOffsets(key);
    const std::size_t length = offsets.size() - 1;
    if (length <= kMaxPiece) {
        terms.insert(term('g', key));
        return;
    }
    const std::size_t pieces = length - kMaxPiece + 1;
    const auto pieceAt = [&](std::size_t i) {
        return key.substr(offsets[i], offsets[i + kMaxPiece] - offsets[i]);
    };
    // Different pieces, spread over the keyword, first and last included. A keyword that
    // repeats itself ("mp4mp4mp4") would otherwise give one common piece three times, and
    // its candidates would be every name holding that piece.
    std::set<std::string_view> chosen;
    const std::size_t wanted = std::min(pieces, kMaxPiecesPerKeyword);
    for (std::size_t k = 0; k < wanted; ++k) {
        const std::size_t i = wanted == 1 ? 0 : k * (pieces - 1) / (wanted - 1);
        chosen.insert(pieceAt(i));
    }
    // Fills up with new pieces in order when spread picks repeat: "mp4mp4mp4" spreads to "mp4"
    // three times, then gets "p4m" and "4mp" here.
    for (std::size_t i = 0; i < pieces && chosen.size() < wanted; ++i) {
        chosen.insert(pieceAt(i));
    }
    for (const std::string_view piece : chosen) {
        terms.insert(term('g', piece));
    }
}

/// The terms of a keyword of more than three characters that a name has besides the one
/// of its first three characters (given by a prefix or word start term).
void addTermsAfterLeading(std::set<std::string>& terms, std::string_view key)
{
    const auto offsets = characterOffsets(key);
    const std::size_t length = offsets.size() - 1;
    // The leading term covers the first three characters; the rest starts at character min(3,
    // length - 3), so it still has three characters to make a piece: "abcde" gives "cde",
    // "abcdefg" gives "def" and "efg".
    if (length > kMaxPiece) {
        addContainsTerms(terms, key.substr(offsets[std::min(kMaxPiece, length - kMaxPiece)]));
    }
}

std::string joined(const std::vector<std::string>& keys)
{
    // Keys run together with no separator, as fromWords builds a name's key, so a keyword may run
    // on into the next word of a name.
    std::string all;
    for (const auto& key : keys) {
        all += key;
    }
    return all;
}

bool startsWordAt(const KeyedName& name, std::string_view key)
{
    // compare takes at most key.size() bytes from the start, so a keyword reaching past the end of
    // the key does not match.
    return std::any_of(name.wordStarts.begin(), name.wordStarts.end(), [&](std::size_t start) {
        return name.key.compare(start, key.size(), key) == 0;
    });
}

} // namespace

KeyedName KeyedName::fromWords(const std::vector<std::string>& words)
{
    KeyedName name;
    for (const auto& word : words) {
        // Empty words are skipped, so no two word starts share an offset.
        if (!word.empty()) {
            name.wordStarts.push_back(name.key.size());
            name.key += word;
        }
    }
    return name;
}

KeyedName KeyedName::fromStored(std::string_view stored)
{
    KeyedName name;
    // Any run of blanks ends a word, and blanks at either end make no empty word.
    bool atStart = true;
    for (const char c : stored) {
        if (c == ' ') {
            atStart = true;
            continue;
        }
        if (atStart) {
            name.wordStarts.push_back(name.key.size());
            atStart = false;
        }
        name.key += c;
    }
    return name;
}

std::string KeyedName::stored() const
{
    std::string text;
    for (std::size_t i = 0; i < wordStarts.size(); ++i) {
        // A word runs from its start to the next word's start, the last one to the end of the key.
        const std::size_t end = i + 1 < wordStarts.size() ? wordStarts[i + 1] : key.size();
        if (i > 0) {
            text += ' ';
        }
        text.append(key, wordStarts[i], end - wordStarts[i]);
    }
    return text;
}

std::vector<std::string> indexTermList(const KeyedName& name)
{
    std::set<std::string> terms;
    // A name with an empty key gets no terms, so no search finds it.
    if (name.key.empty()) {
        return {};
    }
    terms.insert(exactTerm(name.key));
    const auto offsets = characterOffsets(name.key);
    const std::size_t length = offsets.size() - 1;
    // Each prefix of the leading piece that ends on a character boundary becomes a term: from
    // "abcd" at 0, "a", "ab" and "abc".
    const auto addLeading = [&](char kind, std::size_t from) {
        const std::string_view piece = leading(name.key, from);
        for (std::size_t end = 1; end <= piece.size(); ++end) {
            if (end == piece.size() || !isContinuation(piece[end])) {
                terms.insert(term(kind, piece.substr(0, end)));
            }
        }
    };
    addLeading('p', 0);
    for (const std::size_t start : name.wordStarts) {
        addLeading('w', start);
    }
    // Every piece of one to three characters at every character; a name of n ≥ 3 characters yields
    // 3n - 3 'g' terms before duplicates merge.
    for (std::size_t i = 0; i < length; ++i) {
        for (std::size_t n = 1; n <= kMaxPiece && i + n <= length; ++n) {
            terms.insert(term(
                'g', std::string_view(name.key).substr(offsets[i], offsets[i + n] - offsets[i])));
        }
    }
    return {terms.begin(), terms.end()};
}

std::vector<std::string> rankTerms(MatchRank rank, const std::vector<std::string>& keys)
{
    std::set<std::string> terms;
    const std::string all = joined(keys);
    switch (rank) {
    case MatchRank::Exact:
        // An exact match needs only the hash term of the joined keys.
        terms.insert(exactTerm(all));
        break;
    case MatchRank::Prefix:
        // The 'p' term of the first three characters matches the name's own 'p' term of the same
        // length, since names store the prefixes of 1, 2 and 3 characters.
        terms.insert(term('p', leading(all, 0)));
        addTermsAfterLeading(terms, all);
        break;
    case MatchRank::WordStart:
        for (const auto& key : keys) {
            terms.insert(term('w', leading(key, 0)));
            addTermsAfterLeading(terms, key);
        }
        break;
    case MatchRank::Contains:
        for (const auto& key : keys) {
            addContainsTerms(terms, key);
        }
        break;
    }
    return {terms.begin(), terms.end()};
}

std::optional<MatchRank> rankOf(const KeyedName& name, const std::vector<std::string>& keys)
{
    // With no keys the joined string would be empty and every name an exact or prefix match.
    if (keys.empty()) {
        return std::nullopt;
    }
    const std::string all = joined(keys);
    // Ranks are tried best first, so a name gets only its best rank.
    if (name.key == all) {
        return MatchRank::Exact;
    }
    if (name.key.compare(0, all.size(), all) == 0) {
        return MatchRank::Prefix;
    }
    if (std::all_of(keys.begin(), keys.end(),
                    [&](const std::string& key) { return startsWordAt(name, key); })) {
        return MatchRank::WordStart;
    }
    if (std::all_of(keys.begin(), keys.end(), [&](const std::string& key) {
            // The search is done in the joined key, so a keyword may span the end of one word and
            // the start of the next.
            return name.key.find(key) != std::string::npos;
        })) {
        return MatchRank::Contains;
    }
    return std::nullopt;
}

} // namespace zorvane::server
