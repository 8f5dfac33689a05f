// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A range of client addresses written ADDRESS/PREFIX ("192.0.2.0/24", "2001:db8::/48",
// or one address without a prefix), as the options that widen who may do something take
// it. An IPv4 client the listener reports as "::ffff:192.0.2.7" is the IPv4 address.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zorvane::server {

class AddressRange
{
public:
    /// The range, or nothing when `text` is no address with a fitting prefix.
    static std::optional<AddressRange> parse(std::string_view text);

    /// True when `address` (numeric, as the listener reports it) lies in the range.
    bool contains(std::string_view address) const;

private:
    /// Addresses as 16 bytes: IPv4 in its IPv4-mapped IPv6 form.
    using Bytes = std::array<std::uint8_t, 16>;

    AddressRange(Bytes network, int prefixBits) : m_network(network), m_prefixBits(prefixBits) {}

    static std::optional<Bytes> bytesOf(std::string_view address, bool& isV4);

    Bytes m_network;
    int m_prefixBits; ///< of the 128
};

/// True for addresses only this machine can reach: 127.0.0.0/8 and ::1 (numeric, as the
/// listener reports them; IPv4-mapped forms included).
bool isLoopbackClient(std::string_view address);

} // namespace zorvane::server
