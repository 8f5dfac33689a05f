// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/domain/PasswordHash.h"

#include <stdexcept>

#include <sodium.h>

namespace zorvane::server {

namespace {

void ensureSodium()
{
    // sodium_init is thread-safe and cheap after the first call.
    if (sodium_init() < 0) {
        // Each public function calls this first, so a failed initialisation throws before any
        // other libsodium call.
        throw std::runtime_error("libsodium cannot be initialised");
    }
}

} // namespace

std::string hashPassword(std::string_view password)
{
    ensureSodium();
    // crypto_pwhash_STRBYTES holds the NUL-terminated encoded hash, which the returned std::string
    // copies.
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, password.data(), password.size(),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        throw std::runtime_error("not enough memory to hash a password");
    }
    return hash;
}

std::string makeDummyHash()
{
    ensureSodium();
    unsigned char secret[32];
    // The 32 random bytes become 64 hex characters plus a NUL. Since this password is discarded
    // after hashing, the hash can match no known password.
    randombytes_buf(secret, sizeof secret);
    char text[sizeof secret * 2 + 1];
    sodium_bin2hex(text, sizeof text, secret, sizeof secret);
    std::string hash = hashPassword(text);
    // Wipes the hex text and the bytes so that the secret leaves no copy on the stack.
    sodium_memzero(text, sizeof text);
    sodium_memzero(secret, sizeof secret);
    return hash;
}

bool verifyPassword(const std::string& storedHash, std::string_view password)
{
    ensureSodium();
    // crypto_pwhash_str_verify returns 0 only on a match; any other result, including a malformed
    // stored hash, gives false.
    return crypto_pwhash_str_verify(storedHash.c_str(), password.data(), password.size()) == 0;
}

} // namespace zorvane::server
