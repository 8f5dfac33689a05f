// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Process-wide set-up of the worker tests: a QCoreApplication on the test thread (the
// GUI thread of the message layer), libcurl initialised, and the service and site
// addresses pointed at test servers.

#include <QByteArray>

namespace zorvane::testkit {

/// Points the maker's services and the resource site at the given roots and reloads
/// the settings. Call only while no worker runs.
void pointSettingsAt(const QByteArray& serviceRoot, const QByteArray& siteRoot);

} // namespace zorvane::testkit
