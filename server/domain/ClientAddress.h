// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Who a limit counts against. An IPv4 address stands for itself; an IPv6 address for
// its /64 network, since one subscriber is handed a whole /64 and could otherwise
// take a fresh allowance with every address of it.

#include <string>
#include <string_view>

namespace zorvane::server {

/// The subject of the per-address limits for a client address as the listener reports
/// it ("192.0.2.7", "2001:db8::1", "::ffff:192.0.2.7"); anything that is not an address
/// stands for itself.
std::string limitSubject(std::string_view remoteAddress);

} // namespace zorvane::server
