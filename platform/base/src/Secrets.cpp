/*
 * Makes hex tokens from kernel random bytes and compares strings without stopping at the first
 * difference.
 */
#include "base/Secrets.h"

#include <sys/random.h>

#include <cerrno>

#include "base/Exceptions.h"

std::string RandomHexToken(std::size_t bytes) {
    std::string raw(bytes, '\0');
    std::size_t got = 0;
    while (got < bytes) {
        // getrandom may deliver fewer bytes than asked or be interrupted, so the loop goes on from
        // got.
        ssize_t n = getrandom(raw.data() + got, bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw Exception("无法取得随机数");
        }
        got += static_cast<std::size_t>(n);
    }
    static const char* kHex = "0123456789abcdef";
    std::string out;
    out.reserve(bytes * 2);
    for (unsigned char c : raw) {
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
    }
    return out;
}

bool ConstantTimeEquals(const std::string& a, const std::string& b) {
    // Only a length mismatch returns early; otherwise every byte pair is folded into diff.
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}
