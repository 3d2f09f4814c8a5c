/*
 * Turns the shared list base into this list by data alone: the constructor fills kind_ with a
 * service method, texts and the editor's openers.
 */
#include "tdformula/kxTDDwjzgsList.h"

#include <mutex>

#include "tdformula/kxTDDwjzgsList_Edit.h"
#include "vcl/TypeInfo.h"

void RegisterTDDwjzgsList() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The base is registered first, because the class below names it as its parent.
        RegisterDwjzgsListBase();
        RegisterClass<TFrmTDDwjzgsList>("TFrmTDDwjzgsList", "TDwjzgsListBase");
    });
}

TFrmTDDwjzgsList::TFrmTDDwjzgsList(TComponent* owner) : TDwjzgsListBase(owner) {
    RegisterTDDwjzgsList();
    UseResource("TFrmTDDwjzgsList");
    kind_.ListMethod = "Get_TDDwjzgssz_List";
    kind_.ListFailureTitle = "获取特定单位净值公式设置列表错误";
    kind_.ExportName = "特定单位净值公式设置";
    kind_.New = NewTDDwjzgssz;
    kind_.Edit = EditTDDwjzgssz;
    kind_.View = ViewTDDwjzgssz;
    kind_.Verify = VerifyTDDwjzgssz;
    kind_.Copy = CopyTDDwjzgssz;
}
