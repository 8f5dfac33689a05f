// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The program's settings. They are constants whose embedded defaults point at the companion service
// on loopback. When the program is loaded, ZORVANE_SERVICE_URL (the maker's services) and
// ZORVANE_SITE_URL (the resource site), each "scheme://host[:port]" without a trailing
// slash, replace the defaults.

#include <QByteArray>

#include "protocol/ResourceSite.h"

inline constexpr const char* kDefaultServiceRoot = "http://127.0.0.1:18720";
inline constexpr const char* kDefaultSiteRoot = "http://127.0.0.1:18721";

/// Results on one page of the resource site: the protocol's kPageSize (this header brings
/// the site's agreed values, protocol/ResourceSite.h, to the client).
inline constexpr int PageSize = zorvane::protocol::kPageSize;

/// Root of the maker's services, e.g. "http://127.0.0.1:18720".
QByteArray ServiceRoot();
/// ServiceRoot() + the login service's path (protocol/Services.h).
QByteArray LoginServiceUrl();
/// ServiceRoot() + the statistics service's path.
QByteArray StatServiceUrl();
/// ServiceRoot() + the search service's path.
QByteArray SearchServiceUrl();
/// Root of the resource site, e.g. "http://127.0.0.1:18721".
QByteArray SiteRoot();

/// Reads the environment again. Runs once when the program is loaded; tests call it
/// after changing the variables while no worker runs.
void LoadSettings();
