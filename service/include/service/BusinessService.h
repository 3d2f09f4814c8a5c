#pragma once
// The business service: every business method of the module behind one call, stored in SQLite.
// One service object owns one database connection; its calls are serialised. Several service objects
// (threads, processes) may share one database file: every call is one transaction.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "service/ServiceApi.h"

struct DemoData;

class BusinessService : public ServiceApi {
  public:
    // Opens (creating when absent) and migrates the database. Throws Exception when the file cannot be
    // opened or its schema is newer than this program.
    static std::unique_ptr<BusinessService> Open(const String& sqlitePath);
    // The same for any store: a SQLite file path, a `postgresql://...` or `postgres://...` URI, or `pg:`
    // followed by a libpq conninfo. Several service objects, in any number of processes, may share one
    // PostgreSQL database.
    static std::unique_ptr<BusinessService> OpenStore(const String& spec);
    ~BusinessService();
    BusinessService(const BusinessService&) = delete;
    BusinessService& operator=(const BusinessService&) = delete;

    ServiceAnswer Call(const ServiceSession&, std::string_view method, std::string_view paramsUtf8) override;
    std::optional<ServiceSession> Login(const String& code, const String& password) override;
    // Nothing to end in process: a session is the operator's identity.
    void Logout(const ServiceSession&) override {}
    std::vector<AccountSetInfo> AccountSets(const ServiceSession&, const String& type = {}) override;
    int AccountSetRights(const ServiceSession&, std::int64_t accountSet) override;
    int FunctionRights(const ServiceSession&, const String& function) override;
    std::vector<DictionaryEntry> Dictionary(const ServiceSession&, const String& name) override;
    TDateTime DatabaseDate() override;
    bool NeedsAdministrator() override;
    ServiceAnswer CreateFirstAdministrator(const String& code, const String& name,
                                           const String& password) override;
    bool IsAdministrator(const ServiceSession&) override;
    bool HasEnabledAdministrator() override;
    // For whoever runs the host on its machine (a lost administrator's password, a database from before
    // administrators): makes the operator an enabled administrator with this password, creating him
    // when the code is new. Negative status and the reason in Error when a field is not acceptable.
    ServiceAnswer RestoreAdministrator(const String& code, const String& password);

    // The sessions of a service server, kept in the store so that they outlive the server's process and
    // every server on the store shares them. The store holds only the SHA-256 of a token. Times are the
    // server's clock in seconds since 1970; a session ends IdleSeconds after its last use and MaxSeconds
    // after its log-in. Its last use is written when the stored one is a minute old or more, not on every
    // call: a session may so end up to a minute before its idle limit.
    struct SessionLimits {
        std::int64_t IdleSeconds = 8 * 3600;
        std::int64_t MaxSeconds = 16 * 3600;
    };
    static constexpr std::int64_t kSessionTouchSeconds = 60;
    // A new session of the operator; answers its token (256 random bits, hex). Sessions past their limits
    // are removed on the way.
    std::string OpenSession(const ServiceSession& session, std::int64_t now, const SessionLimits& limits);
    enum class SessionState { Live, Unknown, Expired };
    // The session of a token. Live fills `session` (its Token too); an expired one is removed. A token
    // of an operator who was disabled since is Unknown.
    SessionState ResumeSession(const std::string& token, std::int64_t now, const SessionLimits& limits,
                               ServiceSession& session);
    void EndSession(const std::string& token);

    // Administration (demo data, the shell's set-up, tests); not reachable through Call.
    std::int64_t CreateOperator(const String& code, const String& name, const String& password,
                                bool administrator = false);
    void SetAccountSet(std::int64_t code, const String& name, const String& type);
    void SetRights(std::int64_t operatorId, std::int64_t accountSet, int mask);
    void SetFunctionRights(std::int64_t operatorId, const String& function, int mask);
    void SetSystemParam(std::int64_t fundId, const String& name, const String& value);

    struct Impl;

  private:
    friend DemoData SeedDemoData(BusinessService& service, const String& operatorPassword, int baseYear);
    friend bool HasDemoData(BusinessService& service);
    explicit BusinessService(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};
