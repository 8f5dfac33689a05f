// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Generated demo resources: made-up names in Chinese and English (films, series, music,
// books, software) with sizes typical of their kind and random hashes. Deterministic
// for a seed, so the shipped file and the benchmark catalogue can be made again.

#include <cstdint>
#include <ostream>

#include "server/domain/Ed2kLink.h"

namespace zorvane::server {

class DemoCatalogue
{
public:
    explicit DemoCatalogue(std::uint64_t seed);

    /// The next made-up resource.
    Ed2kLink next();

    /// A header comment naming the lines as demo data, then `count` links, one a line.
    static void write(std::ostream& out, std::int64_t count, std::uint64_t seed);

private:
    std::uint64_t random();
    std::uint64_t below(std::uint64_t bound);
    std::int64_t between(std::int64_t low, std::int64_t high);
    template <std::size_t N> const char* pick(const char* const (&words)[N]);

    std::string film();
    std::string chineseFilm();
    std::string episode();
    std::string chineseEpisode();
    std::string music();
    std::string chineseMusic();
    std::string book();
    std::string chineseBook();
    std::string software();

    std::uint64_t m_state;
};

} // namespace zorvane::server
