#pragma once

namespace zorvane::testing {

/// A loopback port that nobody listens on (bound for a moment, then released), for
/// tests of refused connections.
int closedLoopbackPort();

} // namespace zorvane::testing
