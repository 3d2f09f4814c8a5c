// Parameter texts are outside input of every business method: whatever arrives, a call answers a status
// and, on failure, an error text; it never crashes or throws.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "service/BusinessService.h"
#include "service/DemoData.h"

namespace {

const char* const kMethods[] = {
    "Get_Dwjzgssz_List",
    "Del_Dwjzgssz_Item",
    "Verify_Dwjzgssz_Item",
    "Undo_Dwjzgssz_Item",
    "GetZTMC_List_Trade",
    "Get_DwjzgsszJtfs_Item",
    "Add_DwjzgsszJtfs_Item",
    "Edit_DwjzgsszJtfs_Item",
    "Get_DwjzgsszJtfs_List",
    "View_Dwjzgssz_Item",
    "Add_Dwjzgssz_Item",
    "PLAdd_Dwjzgssz_Item",
    "Edit_Dwjzgssz_Item",
    "GetJtfsCount_Dwjzgssz",
    "Copy_Dwjzgssz_Jtfs",
    "Get_Fjjjdm_Dwjzgssz",
    "Get_TDDWJZGS_TJ",
    "Get_TDDWJZGS_CSZ",
    "Insert_TDDWJZGS_CSZ",
    "Add_TDDwjzgssz_Item",
    "Edit_TDDwjzgssz_Item",
    "Get_Account_SysParam",
    "Stock_List",
    "Account_GDDM_Mapping",
    "Get_Dwjzgssz_Todo_List",
    "Get_Operator_List",
    "Add_Operator_Item",
    "Edit_Operator_Item",
    "Disable_Operator_Item",
    "Reset_Operator_Password",
    "Change_Own_Password",
    "Get_Operator_Rights",
    "Set_Operator_Rights",
    "Get_Function_Rights",
    "Set_Function_Rights",
};

// The methods above, then every master data method.
const std::vector<String>& Methods() {
    static const std::vector<String> out = [] {
        std::vector<String> all(std::begin(kMethods), std::end(kMethods));
        for (String& m : MasterDataMethods()) all.push_back(std::move(m));
        return all;
    }();
    return out;
}

// The maker's session and the administrator's: the administration refuses the one, checks the other's input.
struct Fixture {
    std::unique_ptr<BusinessService> service = BusinessService::Open(":memory:");
    ServiceSession sessions[2];
    Fixture() {
        SeedDemoData(*service, "fuzz-password");
        sessions[0] = *service->Login("maker", "fuzz-password");
        sessions[1] = *service->Login("admin", "fuzz-password");
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Fixture f;
    if (size == 0) return 0;
    const std::vector<String>& methods = Methods();
    const String& method = methods[data[0] % methods.size()];
    const ServiceSession& session = f.sessions[(data[0] / methods.size()) % 2];
    std::string_view params(reinterpret_cast<const char*>(data + 1), size - 1);
    ServiceAnswer a = f.service->Call(session, method, params);
    if (a.Status < 0 && a.Error.empty()) std::abort();
    return 0;
}
