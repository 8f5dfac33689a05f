// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/domain/ClientAddress.h"

#include <arpa/inet.h>
#include <array>
#include <charconv>
#include <cstring>
#include <netinet/in.h>

#include "server/domain/Utf8.h"

namespace zorvane::server {

std::string limitSubject(std::string_view remoteAddress)
{
    const std::string text(remoteAddress);
    in6_addr v6{};
    // IPv4 text and non-addresses fail the IPv6 parse and come back as they were.
    if (inet_pton(AF_INET6, text.c_str(), &v6) != 1) {
        return text;
    }
    std::array<char, INET6_ADDRSTRLEN> out{};
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
        in_addr v4{};
        std::memcpy(&v4, &v6.s6_addr[12], sizeof v4);
        inet_ntop(AF_INET, &v4, out.data(), out.size());
        return out.data();
    }
    // Zeroing the last eight bytes keeps the /64 network: "2001:db8::1" becomes "2001:db8::/64".
    std::memset(&v6.s6_addr[8], 0, 8);
    inet_ntop(AF_INET6, &v6, out.data(), out.size());
    return std::string(out.data()) + "/64";
}

namespace {

/// The 16 bytes of an IPv6 address, IPv4 as its mapped form; nullopt for anything else.
std::optional<std::array<std::uint8_t, 16>> addressBytes(std::string_view text)
{
    const std::string address(text);
    std::array<std::uint8_t, 16> bytes{};
    in_addr v4{};
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1) {
        // IPv4 goes behind 0xFFFF in bytes 10 and 11, the mapped form, so IPv4 text and its mapped
        // IPv6 text give the same bytes.
        bytes[10] = 0xFF;
        bytes[11] = 0xFF;
        std::memcpy(&bytes[12], &v4, 4);
        return bytes;
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, address.c_str(), &v6) == 1) {
        std::memcpy(bytes.data(), &v6, 16);
        return bytes;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> canonicalAddress(std::string_view text)
{
    // Going through the bytes gives inet_ntop's compressed lowercase form: "2001:DB8:0::1" becomes
    // "2001:db8::1".
    const auto bytes = addressBytes(text);
    if (!bytes) {
        return std::nullopt;
    }
    in6_addr v6{};
    std::memcpy(&v6, bytes->data(), 16);
    std::array<char, INET6_ADDRSTRLEN> out{};
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
        inet_ntop(AF_INET, &bytes->at(12), out.data(), out.size());
    } else {
        inet_ntop(AF_INET6, &v6, out.data(), out.size());
    }
    return std::string(out.data());
}

std::optional<AddressRange> AddressRange::parse(std::string_view text)
{
    const std::size_t slash = text.find('/');
    // With no slash, substr up to npos takes the whole text as the address.
    const std::string_view address = text.substr(0, slash);
    const auto bytes = addressBytes(address);
    if (!bytes) {
        return std::nullopt;
    }
    const bool v4 = address.find(':') == std::string_view::npos;
    int prefix = v4 ? 32 : 128;
    if (slash != std::string_view::npos) {
        const std::string_view digits = text.substr(slash + 1);
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), prefix);
        if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
            prefix < 0 || prefix > (v4 ? 32 : 128)) {
            return std::nullopt;
        }
    }
    AddressRange range;
    range.m_bytes = *bytes;
    range.m_prefix = v4 ? prefix + 96 : prefix;
    return range;
}

bool AddressRange::contains(std::string_view address) const
{
    const auto bytes = addressBytes(address);
    if (!bytes) {
        return false;
    }
    for (int bit = 0; bit < m_prefix; ++bit) {
        const int mask = 0x80 >> (bit % 8);
        if (((*bytes)[bit / 8] & mask) != (m_bytes[bit / 8] & mask)) {
            return false;
        }
    }
    return true;
}

bool inAnyRange(const std::vector<AddressRange>& ranges, std::string_view address)
{
    for (const AddressRange& range : ranges) {
        if (range.contains(address)) {
            return true;
        }
    }
    return false;
}

std::string forwardedClient(std::string_view peer, const std::vector<std::string>& forwardedFor,
                            const std::vector<AddressRange>& proxies)
{
    std::string client(peer);
    if (!inAnyRange(proxies, peer)) {
        return client;
    }
    std::vector<std::string> hops;
    for (const std::string& value : forwardedFor) {
        std::size_t start = 0;
        // The `<=` also takes the empty piece after a final comma, and an empty value as one empty
        // hop, which stops the walk below.
        while (start <= value.size()) {
            const std::size_t comma = std::min(value.find(',', start), value.size());
            hops.push_back(utf8::trim(std::string_view(value).substr(start, comma - start)));
            start = comma + 1;
        }
    }
    for (auto hop = hops.rbegin(); hop != hops.rend(); ++hop) {
        const auto address = canonicalAddress(*hop);
        if (!address) {
            break;
        }
        client = *address;
        if (!inAnyRange(proxies, *address)) {
            break;
        }
    }
    return client;
}

bool isLoopbackClient(std::string_view address)
{
    static const AddressRange v4 = *AddressRange::parse("127.0.0.0/8");
    static const AddressRange v6 = *AddressRange::parse("::1");
    return v4.contains(address) || v6.contains(address);
}

} // namespace zorvane::server
