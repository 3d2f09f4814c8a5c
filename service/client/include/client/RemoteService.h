#pragma once
// The business service of a service server (kxservice), over HTTP or HTTPS: what the shell needs of
// the service (ServiceApi), each call one request, the log-in's token kept in its ServiceSession.
//
// A server that cannot be reached, or that refuses a call, answers a business call a negative status
// with the reason in Chinese ("无法连接业务服务…"); the other calls throw Exception with it. A call
// never waits longer than its timeouts. The client keeps its connection between calls, but not one the
// server has closed or is about to close for idleness (its answers' Keep-Alive header tells how long it
// keeps one): the call goes out on a new one. A call that fails at once (not after a timeout) is sent
// once more when its request was not written (no connection, a failed write), and reads and the log-in
// also when it was; a change that may have reached the server is never sent twice. A failed connect
// names its cause (refused, no route, a name that does not resolve, timed out). A connection whose peer has
// gone silent (a cable pulled, a route lost) is given up after LinkTimeoutMs, not the answer's whole
// timeout: TCP keep-alive probes it while a call waits, and unacknowledged data or probes end it.
#include <memory>
#include <mutex>
#include <string>

#include "service/ServiceApi.h"

struct RemoteServiceOptions {
    std::string Address = "127.0.0.1";
    int Port = 7070;
    bool Tls = false;
    // PEM file of the certificates that the server's certificate must chain to; empty: the system's.
    std::string CaFile;
    int ConnectTimeoutMs = 5000;
    int ReadTimeoutMs = 60000;  // a business call (an import) may take a while
    // How long the server's end may acknowledge nothing, neither the request nor a keep-alive probe,
    // before the call fails; a slow call of a server that is there still gets ReadTimeoutMs.
    int LinkTimeoutMs = 15000;
};

class RemoteService : public ServiceApi {
  public:
    explicit RemoteService(RemoteServiceOptions options);
    ~RemoteService() override;
    RemoteService(const RemoteService&) = delete;
    RemoteService& operator=(const RemoteService&) = delete;

    ServiceAnswer Call(const ServiceSession&, std::string_view method, std::string_view paramsUtf8) override;
    std::optional<ServiceSession> Login(const String& code, const String& password) override;
    void Logout(const ServiceSession&) override;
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

    // "host:port" as the messages name the server.
    std::string Where() const;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};
