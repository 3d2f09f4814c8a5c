// The service server's sessions in the store. Each is one row under the SHA-256 of its token; checking
// one is a single read by that key, and its last use is written at most once a minute, so that a call
// costs the store no write. The single statements run on their own (each is atomic on both stores), so
// that a check is one round trip and no business writer waits for it.
#include <openssl/evp.h>

#include "ServiceImpl.h"
#include "base/Secrets.h"

namespace {

std::string Sha256Hex(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) != 1)
        throw Exception("SHA-256 failed");
    static const char* kHex = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        out.push_back(kHex[digest[i] >> 4]);
        out.push_back(kHex[digest[i] & 15]);
    }
    return out;
}

}  // namespace

std::string BusinessService::OpenSession(const ServiceSession& session, std::int64_t now,
                                         const SessionLimits& limits) {
    std::lock_guard lock(impl_->mutex);
    std::string token = RandomHexToken(32);
    const std::string hash = Sha256Hex(token);
    impl_->InTransaction(true, [&] {
        impl_->db.Prepare("DELETE FROM sessions WHERE last_used < ? OR created < ?")
            .Bind(1, now - limits.IdleSeconds)
            .Bind(2, now - limits.MaxSeconds)
            .Run();
        impl_->db.Prepare("INSERT INTO sessions(token_sha256, operator_id, created, last_used) VALUES(?, ?, ?, ?)")
            .Bind(1, hash)
            .Bind(2, session.OperatorId)
            .Bind(3, now)
            .Bind(4, now)
            .Run();
    });
    return token;
}

BusinessService::SessionState BusinessService::ResumeSession(const std::string& token, std::int64_t now,
                                                              const SessionLimits& limits,
                                                              ServiceSession& session) {
    if (token.empty()) return SessionState::Unknown;
    std::lock_guard lock(impl_->mutex);
    Database& db = impl_->db;
    const std::string hash = Sha256Hex(token);
    std::int64_t created = 0, lastUsed = 0;
    // The lookup comes first in a server's call: when it meets a connection the database server dropped
    // (it restarted), it connects again and the call goes on.
    for (int attempt = 1;; ++attempt) {
        try {
            auto st = db.Prepare(
                "SELECT o.id, o.code, o.name, s.created, s.last_used FROM sessions s "
                "JOIN operators o ON o.id = s.operator_id AND o.l_disabled = 0 WHERE s.token_sha256 = ?");
            st.Bind(1, hash);
            if (!st.Step()) return SessionState::Unknown;
            session = ServiceSession{st.Int(0), st.Str(1), st.Str(2), token};
            created = st.Int(3);
            lastUsed = st.Int(4);
            break;
        } catch (const StoreError& e) {
            if (e.ErrorKind() != StoreError::Kind::Lost || attempt > 1) throw;
        }
    }
    if (now - lastUsed > limits.IdleSeconds || now - created > limits.MaxSeconds) {
        db.Prepare("DELETE FROM sessions WHERE token_sha256 = ?").Bind(1, hash).Run();
        return SessionState::Expired;
    }
    if (now - lastUsed >= kSessionTouchSeconds)
        db.Prepare("UPDATE sessions SET last_used = ?1 WHERE token_sha256 = ?2 AND last_used < ?1")
            .Bind(1, now)
            .Bind(2, hash)
            .Run();
    return SessionState::Live;
}

void BusinessService::EndSession(const std::string& token) {
    if (token.empty()) return;
    std::lock_guard lock(impl_->mutex);
    impl_->db.Prepare("DELETE FROM sessions WHERE token_sha256 = ?").Bind(1, Sha256Hex(token)).Run();
}

void BusinessService::Impl::EndSessionsOf(std::int64_t id) {
    db.Prepare("DELETE FROM sessions WHERE operator_id = ?").Bind(1, id).Run();
}
