// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Password hashing with Argon2id (libsodium's crypto_pwhash_str, interactive limits).

#include <string>
#include <string_view>

namespace zorvane::server {

/// The encoded hash (algorithm, limits and salt included). Throws when out of memory.
std::string hashPassword(std::string_view password);

/// The hash of a random password nobody knows, with the same work as hashPassword():
/// checking a password against it costs what checking one against a real hash costs.
std::string makeDummyHash();

/// True when `password` matches the stored hash; false for a malformed hash.
bool verifyPassword(const std::string& storedHash, std::string_view password);

} // namespace zorvane::server
