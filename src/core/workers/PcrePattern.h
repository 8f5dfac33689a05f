// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A compiled Perl-compatible regular expression in UTF-8 mode ("\d", "\s" and the like
// stay ASCII-only). The compiled code is shared read-only between threads; every match
// call uses its own match data, so one pattern may serve all workers at once.

#include <optional>

#include <QByteArray>

struct pcre2_real_code_8;

namespace zorvane::workers {

class PcrePattern
{
public:
    /// A match as a half-open byte range of the subject.
    struct Match
    {
        qsizetype begin = 0;
        qsizetype end = 0;
    };

    /// Compiles `pattern` (UTF-8); raises std::runtime_error when it does not compile.
    explicit PcrePattern(const QByteArray& pattern);
    ~PcrePattern();
    PcrePattern(const PcrePattern&) = delete;
    PcrePattern& operator=(const PcrePattern&) = delete;

    /// The first match in `subject` (valid UTF-8) at or after byte `offset`, or none.
    std::optional<Match> find(const QByteArray& subject, qsizetype offset = 0) const;

private:
    pcre2_real_code_8* m_code = nullptr;
};

} // namespace zorvane::workers
