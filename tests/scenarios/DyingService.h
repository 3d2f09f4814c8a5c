#pragma once
// The shell's service as if over a network whose server dies at a chosen call.
#include <memory>
#include <string_view>

#include "service/ServiceApi.h"

// What the shell's client answers when the server goes away during a call.
inline const char* const kServerGone =
    "无法连接业务服务 127.0.0.1:7070（读取应答失败或超时），请检查网络或联系系统管理员";

// The shell's service as if over a network whose server dies: the n-th call of one method from the
// moment it is armed fails as the client reports a vanished server, either before the service ran it or
// after (the answer lost on the way).
class DyingService : public ServiceApi {
  public:
    explicit DyingService(std::unique_ptr<ServiceApi> inner) : inner_(std::move(inner)) {}
    void Arm(const String& method, int occurrence, bool ranFirst) {
        method_ = method;
        left_ = occurrence;
        ranFirst_ = ranFirst;
    }
    bool Fired() const { return fired_; }

    ServiceAnswer Call(const ServiceSession& s, std::string_view method, std::string_view params) override {
        if (!method_.empty() && method == method_ && --left_ == 0) {
            method_.clear();
            fired_ = true;
            if (ranFirst_) inner_->Call(s, method, params);
            return ServiceAnswer{-1, Variant(), kServerGone};
        }
        return inner_->Call(s, method, params);
    }
    std::optional<ServiceSession> Login(const String& c, const String& p) override {
        return inner_->Login(c, p);
    }
    void Logout(const ServiceSession& s) override { inner_->Logout(s); }
    std::vector<AccountSetInfo> AccountSets(const ServiceSession& s, const String& t) override {
        return inner_->AccountSets(s, t);
    }
    int AccountSetRights(const ServiceSession& s, std::int64_t a) override {
        return inner_->AccountSetRights(s, a);
    }
    int FunctionRights(const ServiceSession& s, const String& f) override {
        return inner_->FunctionRights(s, f);
    }
    std::vector<DictionaryEntry> Dictionary(const ServiceSession& s, const String& n) override {
        return inner_->Dictionary(s, n);
    }
    TDateTime DatabaseDate() override { return inner_->DatabaseDate(); }
    bool NeedsAdministrator() override { return inner_->NeedsAdministrator(); }
    ServiceAnswer CreateFirstAdministrator(const String& c, const String& n, const String& p) override {
        return inner_->CreateFirstAdministrator(c, n, p);
    }
    bool IsAdministrator(const ServiceSession& s) override { return inner_->IsAdministrator(s); }
    bool HasEnabledAdministrator() override { return inner_->HasEnabledAdministrator(); }

  private:
    std::unique_ptr<ServiceApi> inner_;
    String method_;
    int left_ = 0;
    bool ranFirst_ = false, fired_ = false;
};
