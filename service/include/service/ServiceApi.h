#pragma once
// What the host shell needs of the business service: the business methods, the operator's log-in and
// the host's lookups. The service in the host's own process (BusinessService) and the client of a
// service server (RemoteService) both answer it, so that the shell and the module see no difference.
// A remote service that cannot be reached answers business calls a negative status with the reason, and
// throws Exception (the reason as its message) from the other calls.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/DateTime.h"
#include "base/Text.h"
#include "base/Variant.h"

struct ServiceSession {
    std::int64_t OperatorId = 0;
    String OperatorCode;
    String OperatorName;
    // A remote service's token for this log-in (a secret: never logged or shown); empty in process.
    std::string Token = {};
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

class ServiceApi {
  public:
    virtual ~ServiceApi() = default;

    // One business method. An unknown method, a malformed parameter text, a missing or ill-typed
    // attribute, a refused right or rule answers a negative status and changes nothing.
    virtual ServiceAnswer Call(const ServiceSession&, std::string_view method,
                               std::string_view paramsUtf8) = 0;
    // The host's two overloads: code page 936 texts and UTF-16 texts, converted and handed to Call (a text
    // that does not convert answers a negative status naming its encoding).
    ServiceAnswer CallText(const ServiceSession&, const AnsiString& methodGbk, const AnsiString& paramsGbk);
    ServiceAnswer CallWide(const ServiceSession&, const WideString& method, const WideString& params);

    // The session of the enabled operator whose code and password match, nothing otherwise (the reason
    // is not told apart, so that codes cannot be probed).
    virtual std::optional<ServiceSession> Login(const String& code, const String& password) = 0;
    // Ends the log-in's session; a remote service forgets its token.
    virtual void Logout(const ServiceSession&) = 0;

    // Account sets the operator may use (a rights entry exists), of the given type or all when empty,
    // ordered by code.
    virtual std::vector<AccountSetInfo> AccountSets(const ServiceSession&, const String& type = {}) = 0;
    // The operator's rights on one account set, -1 when the operator may not use it.
    virtual int AccountSetRights(const ServiceSession&, std::int64_t accountSet) = 0;
    // The operator's rights on a function (screens whose rows carry no account set); 0 when none.
    virtual int FunctionRights(const ServiceSession&, const String& function) = 0;
    // A host dictionary: "用户列表" (operators: ID, name), "用户账套" (the account sets the operator may
    // use), "基金账套" and "管理账套" (all account sets), or any stored dictionary. Unknown: empty.
    virtual std::vector<DictionaryEntry> Dictionary(const ServiceSession&, const String& name) = 0;
    virtual TDateTime DatabaseDate() = 0;

    // A database without any operator waits for its first administrator.
    virtual bool NeedsAdministrator() = 0;
    // Creates the first administrator; refused (negative status, the reason in Error) once any
    // operator exists or when a field is not acceptable. The status is the new operator's ID.
    virtual ServiceAnswer CreateFirstAdministrator(const String& code, const String& name,
                                                   const String& password) = 0;
    // An enabled administrator: manages operators, rights and master data.
    virtual bool IsAdministrator(const ServiceSession&) = 0;
    virtual bool HasEnabledAdministrator() = 0;
};

// True for the business methods that change nothing (a caller may repeat them safely); false for
// unknown ones.
bool IsReadOnlyMethod(std::string_view method);

// The master data tables that the administrator keeps, each through the business methods
// Get_<Object>_List, Add_<Object>_Item, Edit_<Object>_Item, Disable_<Object>_Item (keys and l_disabled)
// and Import_<Object>_List (a file's text as character data; Check="1" previews without writing).
struct MasterFieldInfo {
    String Name;     // in rowsets, parameters and file headers
    String Caption;  // also accepted as a file header
    bool Integer = false;
    bool Key = false;
    bool Required = false;
    int MaxLength = 0;            // texts, in characters; 0 for integers
    std::vector<String> Choices;  // the values offered for it; others are taken too
};
struct MasterTableInfo {
    String Object;
    String Caption;
    std::vector<MasterFieldInfo> Fields;
    // Its rows belong to an account set (the key l_ztbh): its list is looked at one account set at a time.
    bool PerAccountSet = false;
};
const std::vector<MasterTableInfo>& MasterDataTables();
// Every method name of the master data tables.
std::vector<String> MasterDataMethods();
