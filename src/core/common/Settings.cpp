// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/common/Settings.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <QRegularExpression>

#include "protocol/QtText.h"
#include "protocol/Services.h"

namespace protocol = zorvane::protocol;

namespace {

/// The two roots, read from the environment when the program is loaded.
struct Settings
{
    std::mutex lock;
    QByteArray serviceRoot{kDefaultServiceRoot};
    QByteArray siteRoot{kDefaultSiteRoot};
};

Settings& settings()
{
    static Settings* const instance = new Settings; // intentionally never destroyed
    return *instance;
}

/// "http" or "https", "://", a host name, IPv4 or bracketed IPv6 address, an optional
/// port; nothing after it (no path, no trailing slash).
bool isValidRoot(const QByteArray& value)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^https?://([A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?|\[[0-9A-Fa-f:.]+\])(?::([0-9]{1,5}))?$)"));
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(value));
    if (!match.hasMatch()) {
        return false;
    }
    const QString port = match.captured(2);
    if (port.isEmpty()) {
        return true;
    }
    const int number = port.toInt();
    return number >= 1 && number <= 65535;
}

/// The variable's value when it is set and valid; otherwise `fallback` (and one warning
/// when the variable is set but invalid).
QByteArray rootFromEnvironment(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return fallback;
    }
    const QByteArray root(value);
    if (!isValidRoot(root)) {
        std::fprintf(stderr,
                     "zorvane: ignoring %s=\"%s\": expected scheme://host[:port] with scheme "
                     "http or https and no path; using %s\n",
                     name, value, fallback);
        return fallback;
    }
    return root;
}

QByteArray serviceRoot()
{
    Settings& s = settings();
    std::lock_guard guard(s.lock);
    return s.serviceRoot;
}

// The settings are read when the program is loaded.
[[maybe_unused]] const bool settingsLoaded = (LoadSettings(), true);

} // namespace

void LoadSettings()
{
    const QByteArray service = rootFromEnvironment("ZORVANE_SERVICE_URL", kDefaultServiceRoot);
    const QByteArray site = rootFromEnvironment("ZORVANE_SITE_URL", kDefaultSiteRoot);
    Settings& s = settings();
    std::lock_guard guard(s.lock);
    s.serviceRoot = service;
    s.siteRoot = site;
}

QByteArray ServiceRoot()
{
    return serviceRoot();
}

QByteArray LoginServiceUrl()
{
    return serviceRoot() + protocol::toQByteArray(protocol::kLoginPath);
}

QByteArray StatServiceUrl()
{
    return serviceRoot() + protocol::toQByteArray(protocol::kUsageReportPath);
}

QByteArray SearchServiceUrl()
{
    return serviceRoot() + protocol::toQByteArray(protocol::kSearchServicePath);
}

QByteArray SiteRoot()
{
    Settings& s = settings();
    std::lock_guard guard(s.lock);
    return s.siteRoot;
}
