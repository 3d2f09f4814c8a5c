/*
 * Fills the kind_ slots of the shared list base with the service method, titles and editor entry
 * points of one kind of setting, so the inherited code can load, open, verify and copy its records
 * without naming them.
 */
#include "formula/kxDwjzgsList.h"

#include <mutex>

#include "formula/kxDwjzgsList_Edit.h"
#include "vcl/TypeInfo.h"

void RegisterDwjzgsList() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterDwjzgsListBase();
        RegisterClass<TFrmDwjzgsList>("TFrmDwjzgsList", "TDwjzgsListBase")
            .Object<&TFrmDwjzgsList::acPlxj>("acPlxj", "TAction");
    });
}

TFrmDwjzgsList::TFrmDwjzgsList(TComponent* owner) : TDwjzgsListBase(owner) {
    RegisterDwjzgsList();
    UseResource("TFrmDwjzgsList");
    kind_.ListMethod = "Get_Dwjzgssz_List";
    kind_.ListFailureTitle = "获取单位净值公式设置列表错误";
    kind_.ExportName = "单位净值公式设置";
    kind_.New = NewDwjzgssz;
    kind_.Plxj = PlxjDwjzgssz;
    kind_.Edit = EditDwjzgssz;
    kind_.View = ViewDwjzgssz;
    kind_.Verify = VerifyDwjzgssz;
    kind_.Copy = CopyDwjzgssz;
}
