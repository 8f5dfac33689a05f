// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Who a limit counts against. An IPv4 address stands for itself; an IPv6 address for
// its /64 network, since one subscriber is handed a whole /64 and could otherwise
// take a fresh allowance with every address of it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvane::server {

/// The subject of the per-address limits for a client address as the listener reports
/// it ("192.0.2.7", "2001:db8::1", "::ffff:192.0.2.7"); anything that is not an address
/// stands for itself.
std::string limitSubject(std::string_view remoteAddress);

/// The address in its usual text form ("192.0.2.7", "2001:db8::1"; an IPv4-mapped IPv6
/// address as IPv4); nullopt when `text` is not an IPv4 or IPv6 address.
std::optional<std::string> canonicalAddress(std::string_view text);

/// A network, ADDRESS/PREFIX ("10.0.0.0/8", "2001:db8::/32"; a bare address is the one
/// address). An IPv4 network also holds the IPv4-mapped IPv6 forms of its addresses.
class AddressRange
{
public:
    /// Nullopt when `text` is not such a network (or the prefix is too long).
    static std::optional<AddressRange> parse(std::string_view text);

    /// True when `address` (numeric, as the listener reports it) is in the network.
    bool contains(std::string_view address) const;

private:
    std::array<std::uint8_t, 16> m_bytes{}; ///< IPv4 as its mapped IPv6 form
    int m_prefix = 0;                       ///< of the 128 bits
};

/// True for addresses only this machine can reach: 127.0.0.0/8 and ::1 (numeric, as the
/// listener reports them; IPv4-mapped forms included).
bool isLoopbackClient(std::string_view address);

/// True when `address` is in one of `ranges`.
bool inAnyRange(const std::vector<AddressRange>& ranges, std::string_view address);

/// The client behind trusted proxies: the right-most address of the X-Forwarded-For
/// values (in the order the headers came) that is not itself in `proxies`; `peer` when
/// the peer is not a trusted proxy, or the list holds no address past the trusted ones
/// (a value there that is not an address stops the walk: `peer` or the last trusted hop).
std::string forwardedClient(std::string_view peer, const std::vector<std::string>& forwardedFor,
                            const std::vector<AddressRange>& proxies);

} // namespace zorvane::server
