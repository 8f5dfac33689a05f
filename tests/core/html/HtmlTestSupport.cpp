// SPDX-License-Identifier: GPL-3.0-or-later
#include "HtmlTestSupport.h"

#include <cctype>

#include <QFile>

#include "core/html/HtmlDump.h"

namespace zorvane::html::test {

// The QString is built from exactly html.size() bytes, so NUL bytes inside the text are kept
// rather than ending it.
std::string DumpOf(const std::string& html, THtmlParseMethod method, bool closing)
{
    return HtmlDump::Dump(QString::fromUtf8(html.data(), qsizetype(html.size())), method, closing)
        .toStdString();
}

QByteArray ReadFixture(const QString& name)
{
    QFile file(QStringLiteral(HTML_FIXTURE_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        // A missing or unreadable fixture gives an empty array, which callers treat as a failure.
        return {};
    }
    return file.readAll();
}

std::string TestName(const char* title)
{
    std::string name;
    for (const char* p = title; *p != '\0'; ++p) {
        // isalnum is undefined for negative char values, hence the unsigned cast. For example,
        // "blanks only" becomes "blanks_only".
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    }
    return name;
}

QString Repeated(const QString& text, int count)
{
    // A count of 0 or less gives an empty string.
    return text.repeated(count);
}

} // namespace zorvane::html::test
