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
};
constexpr std::size_t kMethodCount = sizeof kMethods / sizeof kMethods[0];

struct Fixture {
    std::unique_ptr<BusinessService> service = BusinessService::Open(":memory:");
    ServiceSession session;
    Fixture() {
        SeedDemoData(*service, "fuzz-password");
        session = *service->Login("maker", "fuzz-password");
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Fixture f;
    if (size == 0) return 0;
    const char* method = kMethods[data[0] % kMethodCount];
    std::string_view params(reinterpret_cast<const char*>(data + 1), size - 1);
    ServiceAnswer a = f.service->Call(f.session, method, params);
    if (a.Status < 0 && a.Error.empty()) std::abort();
    return 0;
}
