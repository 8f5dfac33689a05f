// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace zorvane::platform {

/// Initialises libcurl once for the process. Call from main() before any thread starts;
/// calling it again is harmless.
void curlGlobalInit();

} // namespace zorvane::platform
