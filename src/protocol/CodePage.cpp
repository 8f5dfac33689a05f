// SPDX-License-Identifier: GPL-3.0-or-later
#include "protocol/CodePage.h"

#include <cerrno>

#include <iconv.h>

namespace zorvane::protocol {
namespace {

constexpr const char* kAnsiCodePage = "CP936";

/// One iconv conversion descriptor per thread and direction (descriptors keep state and
/// must not be shared between threads).
class Converter
{
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter()
    {
        if (valid()) {
            iconv_close(m_cd);
        }
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    /// Converts `in`; `onInvalid` is called with the unconvertible input and returns how
    /// many input bytes to skip after appending its replacement to the output.
    template <typename OnInvalid> QByteArray convert(const QByteArray& in, OnInvalid onInvalid)
    {
        QByteArray out;
        if (!valid()) {
            return out;
        }
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr); // reset shift state
        char* inPtr = const_cast<char*>(in.constData());
        size_t inLeft = static_cast<size_t>(in.size());
        char buffer[1024];
        while (inLeft > 0) {
            char* outPtr = buffer;
            size_t outLeft = sizeof buffer;
            const size_t rc = iconv(m_cd, &inPtr, &inLeft, &outPtr, &outLeft);
            out.append(buffer, outPtr - buffer);
            if (rc != static_cast<size_t>(-1) || errno == E2BIG) {
                continue;
            }
            // EILSEQ (a character the target lacks, or a bad sequence) or EINVAL (an
            // incomplete sequence at the end)
            const size_t skip = std::min(inLeft, onInvalid(inPtr, inLeft, out));
            inPtr += skip;
            inLeft -= skip;
        }
        return out;
    }

private:
    iconv_t m_cd;
};

bool isAscii(const char16_t* data, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i) {
        if (data[i] >= 0x80) {
            return false;
        }
    }
    return true;
}

bool isAscii(const QByteArray& bytes)
{
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

/// Length of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
size_t utf8SequenceLength(unsigned char lead)
{
    if (lead >= 0xF0) {
        return 4;
    }
    if (lead >= 0xE0) {
        return 3;
    }
    if (lead >= 0xC0) {
        return 2;
    }
    return 1;
}

} // namespace

QByteArray toAnsi(const QString& text)
{
    if (isAscii(reinterpret_cast<const char16_t*>(text.utf16()), text.size())) {
        return text.toLatin1();
    }
    // Qt's UTF-8 form turns a lone surrogate into U+FFFD, which GBK lacks, so every
    // character (a surrogate pair included) that GBK cannot hold becomes one "?".
    thread_local Converter converter(kAnsiCodePage, "UTF-8");
    return converter.convert(text.toUtf8(), [](const char* at, size_t left, QByteArray& out) {
        out.append('?');
        return std::min(left, utf8SequenceLength(static_cast<unsigned char>(*at)));
    });
}

QString fromAnsi(const QByteArray& bytes)
{
    if (isAscii(bytes)) {
        return QString::fromLatin1(bytes);
    }
    thread_local Converter converter("UTF-8", kAnsiCodePage);
    const QByteArray utf8 = converter.convert(bytes, [](const char*, size_t, QByteArray& out) {
        out.append("\xEF\xBF\xBD"); // U+FFFD for the byte that starts no GBK character
        return size_t{1};
    });
    return QString::fromUtf8(utf8);
}

} // namespace zorvane::protocol
