// SPDX-License-Identifier: GPL-3.0-or-later
#include "ServiceReply.h"

#include <ctime>

namespace zorvane::bench {

QString serviceReply(int resources)
{
    // The head element comes first, so each resource can open with its own comma and the closing
    // bracket at the end completes the array.
    QString text = QStringLiteral("[{\"head\":0}");
    text.reserve(resources * 160);
    for (int i = 1; i <= resources; ++i) {
        // .arg(i) fills every %1 in name, link and hash, then %2 puts the size into both the link
        // and DIT_SIZE.
        text +=
            QStringLiteral(",{\"DIT_NAME\":\"资源 %1 [1080p].mkv\",\"DIT_ED2K\":"
                           "\"ed2k://|file|resource%1.mkv|%2|0123456789ABCDEF0123456789ABCD%1|/\","
                           "\"DIT_SIZE\":\"%2\"}")
                .arg(i)
                .arg(qint64(i) * 7340033);
    }
    return text + QLatin1Char(']');
}

double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

} // namespace zorvane::bench
