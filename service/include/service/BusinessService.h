#pragma once
// The business service: every business method of the module behind one call, stored in SQLite.
// One service object owns one database connection; its calls are serialised. Several service objects
// (threads, processes) may share one database file: every call is one transaction.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "base/DateTime.h"
#include "base/Text.h"
#include "base/Variant.h"

struct DemoData;

struct ServiceSession {
    std::int64_t OperatorId = 0;
    String OperatorCode;
    String OperatorName;
};

// Status below 0 on failure, Error (UTF-8) explaining it. Result is Empty or a rowset XML text (UTF-8).
struct ServiceAnswer {
    int Status = 0;
    Variant Result;
    String Error;
};

// The shortest password an operator may choose.
constexpr int kMinPasswordLength = 8;

// Rights bits, per operator and account set or per function.
enum : int { RightEdit = 1, RightDelete = 2, RightVerify = 4 };

struct AccountSetInfo {
    std::int64_t Code = 0;
    String Name;
    String Type;     // "分级基金" for graded funds
    int Rights = 0;  // the operator's mask for it
};

struct DictionaryEntry {
    String Key;
    String Label;
};

// The master data tables that the administrator keeps, each through the business methods
// Get_<Object>_List, Add_<Object>_Item, Edit_<Object>_Item, Disable_<Object>_Item (keys and l_disabled)
// and Import_<Object>_List (a file's text as character data; Check="1" previews without writing).
struct MasterFieldInfo {
    String Name;     // in rowsets, parameters and file headers
    String Caption;  // also accepted as a file header
    bool Integer = false;
    bool Key = false;
    bool Required = false;
    int MaxLength = 0;  // texts, in characters; 0 for integers
};
struct MasterTableInfo {
    String Object;
    String Caption;
    std::vector<MasterFieldInfo> Fields;
};
const std::vector<MasterTableInfo>& MasterDataTables();

class BusinessService {
  public:
    // Opens (creating when absent) and migrates the database. Throws Exception when the file cannot be
    // opened or its schema is newer than this program.
    static std::unique_ptr<BusinessService> Open(const String& sqlitePath);
    ~BusinessService();
    BusinessService(const BusinessService&) = delete;
    BusinessService& operator=(const BusinessService&) = delete;

    // One business method. An unknown method, a malformed parameter text, a missing or ill-typed
    // attribute, a refused right or rule answers a negative status and changes nothing.
    ServiceAnswer Call(const ServiceSession&, std::string_view method, std::string_view paramsUtf8);
    // The host's two overloads: code page 936 texts and UTF-16 texts.
    ServiceAnswer CallText(const ServiceSession&, const AnsiString& methodGbk, const AnsiString& paramsGbk);
    ServiceAnswer CallWide(const ServiceSession&, const WideString& method, const WideString& params);

    // The session of the enabled operator whose code and password match, nothing otherwise (the reason
    // is not told apart, so that codes cannot be probed).
    std::optional<ServiceSession> Login(const String& code, const String& password);

    // What the host shell needs besides business methods.
    // Account sets the operator may use (a rights entry exists), of the given type or all when empty,
    // ordered by code.
    std::vector<AccountSetInfo> AccountSets(const ServiceSession&, const String& type = {});
    // The operator's rights on one account set, -1 when the operator may not use it.
    int AccountSetRights(const ServiceSession&, std::int64_t accountSet);
    // The operator's rights on a function (screens whose rows carry no account set); 0 when none.
    int FunctionRights(const ServiceSession&, const String& function);
    // A host dictionary: "用户列表" (operators: ID, name), "用户账套" (the account sets the operator may
    // use), "基金账套" and "管理账套" (all account sets), or any stored dictionary. Unknown: empty.
    std::vector<DictionaryEntry> Dictionary(const ServiceSession&, const String& name);
    TDateTime DatabaseDate();

    // A database without any operator waits for its first administrator.
    bool NeedsAdministrator();
    // Creates the first administrator; refused (negative status, the reason in Error) once any
    // operator exists or when a field is not acceptable. The status is the new operator's ID.
    ServiceAnswer CreateFirstAdministrator(const String& code, const String& name, const String& password);
    // An enabled administrator: manages operators, rights and master data.
    bool IsAdministrator(const ServiceSession&);
    bool HasEnabledAdministrator();
    // For whoever runs the host on its machine (a lost administrator's password, a database from before
    // administrators): makes the operator an enabled administrator with this password, creating him
    // when the code is new. Negative status and the reason in Error when a field is not acceptable.
    ServiceAnswer RestoreAdministrator(const String& code, const String& password);

    // Administration (demo data, the shell's set-up, tests); not reachable through Call.
    std::int64_t CreateOperator(const String& code, const String& name, const String& password,
                                bool administrator = false);
    void SetAccountSet(std::int64_t code, const String& name, const String& type);
    void SetRights(std::int64_t operatorId, std::int64_t accountSet, int mask);
    void SetFunctionRights(std::int64_t operatorId, const String& function, int mask);
    void SetSystemParam(std::int64_t fundId, const String& name, const String& value);

    struct Impl;

  private:
    friend DemoData SeedDemoData(BusinessService& service, const String& operatorPassword);
    friend bool HasDemoData(BusinessService& service);
    explicit BusinessService(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};
