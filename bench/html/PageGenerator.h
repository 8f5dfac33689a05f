// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Generates benchmark pages of a given size, the same bytes on every run: a result page of
// the kind the powerful search reads, and a general page with forms, images, scripts, deep
// nesting and attributes of every quoting style.

#include <cstddef>
#include <string>

namespace zorvane::bench {

class PageGenerator
{
public:
    /// A search result page: header, count cell, one result table whose cells hold a link,
    /// a size label, comments and a small nested table; about `bytes` long (UTF-8).
    static std::string ResultPage(std::size_t bytes);
    /// A general page of about `bytes` (UTF-8).
    static std::string GeneralPage(std::size_t bytes);
};

} // namespace zorvane::bench
