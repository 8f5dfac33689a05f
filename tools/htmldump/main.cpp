// SPDX-License-Identifier: GPL-3.0-or-later
// htmldump: parses an HTML file and prints the parse as one JSON document.
//
//   htmldump [--method all|tags|text] [--closing] FILE
//
// The file's bytes are read as UTF-8 (invalid bytes become U+FFFD). Exit status 0, or 2
// with a message on stderr when the arguments are wrong or the file cannot be read.

#include <cstdio>
#include <cstring>

#include <QFile>
#include <QString>

#include "core/html/HtmlDump.h"

namespace {

constexpr const char* kUsage = "usage: htmldump [--method all|tags|text] [--closing] FILE\n";

// Returns 2 so that callers can end main with return Fail(...); the message is converted to the
// local 8-bit encoding for stderr.
int Fail(const QString& message)
{
    std::fprintf(stderr, "htmldump: %s\n", message.toLocal8Bit().constData());
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // Without --method the parse keeps tags only.
    THtmlParseMethod method = pmTagsOnly;
    bool closing = false;
    const char* fileName = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--closing") == 0) {
            closing = true;
        } else if (std::strcmp(arg, "--method") == 0 && i + 1 < argc) {
            const char* value = argv[++i];
            if (std::strcmp(value, "all") == 0) {
                method = pmAll;
            } else if (std::strcmp(value, "tags") == 0) {
                method = pmTagsOnly;
            } else if (std::strcmp(value, "text") == 0) {
                method = pmTextOnly;
            } else {
                std::fputs(kUsage, stderr);
                return Fail(QStringLiteral("unknown parse method \"%1\"").arg(value));
            }
        } else if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg[0] == '-' && arg[1] != '\0') {
            std::fputs(kUsage, stderr);
            return Fail(QStringLiteral("unknown option \"%1\"").arg(arg));
        } else if (fileName == nullptr) {
            fileName = arg;
        } else {
            std::fputs(kUsage, stderr);
            return Fail(QStringLiteral("more than one file given"));
        }
    }
    // With no file given, only the usage line is printed, with status 2 and no message.
    if (fileName == nullptr) {
        std::fputs(kUsage, stderr);
        return 2;
    }

    QFile file(QString::fromLocal8Bit(fileName));
    if (!file.open(QIODevice::ReadOnly)) {
        return Fail(QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString()));
    }
    const QByteArray bytes = file.readAll();
    // Reading can fail after a successful open, so the device's error is checked once readAll()
    // returns.
    if (file.error() != QFileDevice::NoError) {
        return Fail(QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString()));
    }
    const QByteArray json =
        zorvane::html::HtmlDump::Dump(QString::fromUtf8(bytes), method, closing);
    // A short write or a failed flush, such as on a full disk or a closed pipe, is reported with
    // status 2 instead of 0.
    if (std::fwrite(json.constData(), 1, std::size_t(json.size()), stdout) !=
            std::size_t(json.size()) ||
        std::fflush(stdout) != 0) {
        return Fail(QStringLiteral("cannot write the output"));
    }
    return 0;
}
