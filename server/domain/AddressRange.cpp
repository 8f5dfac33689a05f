// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/domain/AddressRange.h"

#include <arpa/inet.h>
#include <charconv>
#include <cstring>
#include <netinet/in.h>
#include <string>

namespace zorvane::server {

std::optional<AddressRange::Bytes> AddressRange::bytesOf(std::string_view address, bool& isV4)
{
    // inet_pton needs a NUL-terminated string, so the view is copied first.
    const std::string text(address);
    Bytes bytes{};
    in_addr v4{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
        isV4 = true;
        bytes[10] = 0xFF;
        bytes[11] = 0xFF;
        std::memcpy(&bytes[12], &v4, 4);
        return bytes;
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
        isV4 = IN6_IS_ADDR_V4MAPPED(&v6);
        std::memcpy(bytes.data(), &v6, 16);
        return bytes;
    }
    return std::nullopt;
}

std::optional<AddressRange> AddressRange::parse(std::string_view text)
{
    const std::size_t slash = text.find('/');
    bool isV4 = false;
    // Without a slash, substr(0, npos) takes the whole text as the address.
    const auto network = bytesOf(text.substr(0, slash), isV4);
    if (!network) {
        return std::nullopt;
    }
    // Without a prefix the range defaults to the full width, meaning one address.
    const int width = isV4 ? 32 : 128;
    int prefix = width;
    if (slash != std::string_view::npos) {
        const std::string_view digits = text.substr(slash + 1);
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), prefix);
        if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
            prefix < 0 || prefix > width) {
            return std::nullopt;
        }
    }
    // IPv4 prefixes are moved past the 96 mapping bits, so /24 becomes 120 of 128. Host bits after
    // the prefix are kept as given, because contains compares only the prefix.
    return AddressRange(*network, prefix + (isV4 ? 96 : 0));
}

bool AddressRange::contains(std::string_view address) const
{
    bool isV4 = false;
    const auto bytes = bytesOf(address, isV4);
    if (!bytes) {
        return false;
    }
    // Bits are compared from the most significant down; bit 9, for example, is byte 1 with mask
    // 0x40.
    for (int bit = 0; bit < m_prefixBits; ++bit) {
        const int mask = 0x80 >> (bit % 8);
        if (((*bytes)[bit / 8] & mask) != (m_network[bit / 8] & mask)) {
            return false;
        }
    }
    return true;
}

bool isLoopbackClient(std::string_view address)
{
    static const AddressRange v4 = *AddressRange::parse("127.0.0.0/8");
    static const AddressRange v6 = *AddressRange::parse("::1");
    return v4.contains(address) || v6.contains(address);
}

} // namespace zorvane::server
