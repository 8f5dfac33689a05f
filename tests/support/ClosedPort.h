// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace zorvane::testing {

/// A loopback port that nobody listens on (bound for a moment, then released), for
/// tests of refused connections. Throws std::runtime_error when no port can be had.
int closedLoopbackPort();

} // namespace zorvane::testing
