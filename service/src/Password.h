#pragma once
// Salted password hashes (PBKDF2-HMAC-SHA256). Only the salt, the iteration count and the derived key
// are kept; the password itself never leaves the call.
#include <string>
#include <string_view>

struct PasswordHash {
    std::string Salt;  // raw bytes
    std::string Key;   // raw bytes
    int Iterations = 0;
};

PasswordHash HashPassword(std::string_view password, int iterations = 210000);
// Constant-time comparison of the derived keys.
bool CheckPassword(std::string_view password, const PasswordHash& stored);
