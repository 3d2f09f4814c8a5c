/*
 * Derives a fixed-length key from a password and a random salt, and checks a password by deriving
 * again with the stored salt and count. The count is kept with the hash, so a new default leaves
 * stored hashes checkable.
 */
#include "Password.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "base/Exceptions.h"

namespace {
constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;

std::string Derive(std::string_view password, const std::string& salt, int iterations) {
    std::string key(kKeyBytes, '\0');
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                          iterations, EVP_sha256(), kKeyBytes,
                          reinterpret_cast<unsigned char*>(key.data())) != 1)
        throw Exception("password hashing failed");
    return key;
}
}  // namespace

PasswordHash HashPassword(std::string_view password, int iterations) {
    PasswordHash h;
    h.Salt.assign(kSaltBytes, '\0');
    // Going on after a failure could leave the zero-filled salt in use, giving equal passwords
    // equal keys.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(h.Salt.data()), kSaltBytes) != 1)
        throw Exception("no random bytes for a password salt");
    h.Iterations = iterations;
    h.Key = Derive(password, h.Salt, iterations);
    return h;
}

bool CheckPassword(std::string_view password, const PasswordHash& stored) {
    // The comparison below reads kKeyBytes from both keys, so a shorter stored key must stop here.
    if (stored.Iterations <= 0 || stored.Key.size() != kKeyBytes) return false;
    std::string key = Derive(password, stored.Salt, stored.Iterations);
    return CRYPTO_memcmp(key.data(), stored.Key.data(), kKeyBytes) == 0;
}
