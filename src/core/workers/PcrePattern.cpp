// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/workers/PcrePattern.h"

#include <memory>
#include <stdexcept>
#include <string>

// PCRE2 needs the code unit width before its header; 8 maps the plain pcre2_* names to the 8-bit
// functions, matching the pcre2_real_code_8 the header holds.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace zorvane::workers {

namespace {

// Lets the unique_ptr in find free the match data on every way out, including the throw after a
// failed match.
struct MatchDataDeleter
{
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

std::string errorText(int code)
{
    // pcre2_get_error_message cuts a longer message to fit this buffer and still ends it with a
    // zero, so the conversion below never runs past it.
    PCRE2_UCHAR buffer[256];
    pcre2_get_error_message(code, buffer, sizeof buffer);
    return reinterpret_cast<const char*>(buffer);
}

} // namespace

PcrePattern::PcrePattern(const QByteArray& pattern)
{
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    // With the length given, the pattern needs no terminating zero. PCRE2_UTF puts both the
    // pattern and every later subject in UTF-8 mode. The null compile context takes the library
    // defaults.
    m_code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.constData()),
                           static_cast<PCRE2_SIZE>(pattern.size()), PCRE2_UTF, &error, &errorOffset,
                           nullptr);
    if (m_code == nullptr) {
        // errorOffset counts code units (bytes) into the pattern, where compiling stopped.
        throw std::runtime_error("invalid pattern at offset " + std::to_string(errorOffset) + ": " +
                                 errorText(error));
    }
}

PcrePattern::~PcrePattern()
{
    pcre2_code_free(m_code);
}

std::optional<PcrePattern::Match> PcrePattern::find(const QByteArray& subject,
                                                    qsizetype offset) const
{
    // An offset equal to the size is allowed, since an empty match can still be found at the very
    // end (a pattern of "$", for example).
    if (offset < 0 || offset > subject.size()) {
        return std::nullopt;
    }
    // Match data is made per call and sized from the pattern, so concurrent calls share only the
    // read-only m_code.
    const std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(
        pcre2_match_data_create_from_pattern(m_code, nullptr));
    if (!data) {
        throw std::bad_alloc();
    }
    // The options are 0, not PCRE2_NO_UTF_CHECK, so PCRE2 checks the subject's UTF-8. Invalid
    // bytes give a negative rc and the throw below.
    const int rc = pcre2_match(m_code, reinterpret_cast<PCRE2_SPTR>(subject.constData()),
                               static_cast<PCRE2_SIZE>(subject.size()),
                               static_cast<PCRE2_SIZE>(offset), 0, data.get(), nullptr);
    // No match is an ordinary outcome. Any other negative code is an error.
    if (rc == PCRE2_ERROR_NOMATCH) {
        return std::nullopt;
    }
    if (rc < 0) {
        throw std::runtime_error("pattern match failed: " + errorText(rc));
    }
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    // Pair 0 of the ovector is the whole match as byte offsets. Finding "b" in "abc" gives begin 1
    // and end 2.
    return Match{static_cast<qsizetype>(ovector[0]), static_cast<qsizetype>(ovector[1])};
}

} // namespace zorvane::workers
