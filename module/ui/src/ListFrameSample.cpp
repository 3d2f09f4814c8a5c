/*
 * Builds a demo form around a TBaseListFrame: a bar with export and print buttons on top and the
 * frame filling the rest. DemoRows generates an in-memory recordset, and the refresh event passes
 * it to the frame through a TADODataSet. RefreshList performs the first load, so the columns, the
 * key field and the events have to be set before it. The export and print actions then receive the
 * frame's grid, and ListFrameOfSample finds the frame again by the component name assigned during
 * construction.
 */
#include "ui/ListFrameSample.h"

#include <memory>

#include "data/ADODataSet.h"
#include "data/Recordset.h"
#include "kx/RepActions.h"
#include "ui/Base_ListFrame.h"
#include "vcl/ExtCtrls.h"
#include "vcl/StdCtrls.h"
#include "vcl/TypeInfo.h"

namespace {

// Each value derives from the row number alone, so equal counts give equal data. Row 8, for
// example, gets code 150008, the name at index 3 (8 % 5) followed by "8", and state 2 (8 % 6).
RecordsetPtr DemoRows(int count) {
    auto rs = Recordset::Create({{"L_ID", ColumnType::Integer},
                                 {"VC_FJJJDM", ColumnType::String},
                                 {"VC_MC", ColumnType::WString},
                                 {"D_KSRQ", ColumnType::DateTime},
                                 {"EN_YQNHSYL", ColumnType::Numeric, 0, 18, 4},
                                 {"state", ColumnType::Integer},
                                 {"VC_LLR", ColumnType::String},
                                 {"VC_FHR", ColumnType::String}});
    // A negative count cast to size_t would ask for an enormous reservation, so it is clamped to
    // 0; the loop below then adds no rows either.
    rs->Reserve(static_cast<std::size_t>(count > 0 ? count : 0));
    static const char* const kNames[] = {"稳健收益A", "进取收益B", "优先份额", "普通份额", "分级母基金"};
    for (int i = 1; i <= count; ++i) {
        rs->AddRow();
        rs->SetInt(0, i);
        rs->SetText(1, std::to_string(150000 + i));
        rs->SetText(2, String(kNames[i % 5]) + std::to_string(i));
        rs->SetDate(3, TDateTime(44927.0 + i % 730));
        rs->SetDouble(4, 0.01 * (i % 900));
        rs->SetInt(5, i % 6);
        rs->SetText(6, std::to_string(1 + i % 3));
        // Only rows in state 1 fill this column. The shifted remainder always differs from the one
        // used for column 6: row 7 gets 2 there and 3 here.
        if (i % 6 == 1) rs->SetText(7, std::to_string(1 + (i + 1) % 3));
    }
    rs->MoveFirst();
    return rs;
}

}  // namespace

// The form owns the components built here, so they go with it. With a null owner the caller has to
// manage the form's lifetime.
TForm* CreateListFrameSampleForm(TComponent* owner, int rowCount) {
    auto* form = new TForm(owner);
    form->SetName("FrmListFrameSample");
    form->SetText("列表示例");
    form->SetBounds(60, 60, 900, 560);
    // Export and print of the whole list, as the real lists offer them.
    auto* bar = new TPanel(form);
    bar->SetName("PnlOutput");
    bar->SetParent(form);
    bar->SetAlign(alTop);
    bar->SetHeight(32);
    bar->SetCaption("");
    auto* excel = new TRepExportExcel(form);
    excel->SetName("actExportExcel");
    excel->SetCaption("导出");
    excel->SetTitle("列表示例");
    excel->SetFileName("列表示例_全部.xls");
    excel->SetOpenAfterExport(true);
    excel->SetExportTitle(true);
    auto* print = new TRepPrintAction(form);
    print->SetName("actReportPrint");
    print->SetCaption("打印");
    print->SetTitle("列表示例");
    print->SetPreview(true);
    int left = 6;
    for (auto [name, action] :
         {std::pair<const char*, TRepAction*>{"BtnExport", excel}, {"BtnPrint", print}}) {
        auto* b = new TButton(form);
        b->SetName(name);
        b->SetParent(bar);
        b->SetBounds(left, 4, 75, 24);
        b->SetAction(action);
        // A step of 81 is the button width of 75 plus a gap of 6, which puts the buttons at 6 and
        // 87.
        left += 81;
    }
    auto* frame = NewComponent<TBaseListFrame>(form);
    frame->SetName("ListFrame1");
    frame->SetParent(form);
    frame->SetAlign(alClient);
    auto* ds = new TADODataSet(form);
    ds->SetName("dsDemo");
    RecordsetPtr rows = DemoRows(rowCount);

    // The order an owner configures a frame in: columns, key, events, then the options.
    const std::pair<const char*, const char*> columns[] = {
        {"VC_FJJJDM", "width=90;title=分级基金代码"},
        {"VC_MC", "width=160;title=名称;align=left"},
        {"D_KSRQ", "width=90;title=开始日期;align=center"},
        {"EN_YQNHSYL", "width=100;title=预期年化收益率;align=right"},
    };
    for (const auto& [field, spec] : columns) frame->ApplyColumnSpec(frame->FindColumn(field, true), spec);
    frame->SetLookField("L_ID");
    // Every reload brings the full rows back: the find dialog deletes from the rows it was shown.
    frame->SetOnRefresh(TRefreshEvent::From([ds, rows, rowCount](TDataSet*& d) mutable {
        // The first refresh hands over the rows built above and moves them out of the capture,
        // which is why the lambda is mutable. Later refreshes find it empty and generate a new
        // set.
        ds->SetRecordset(rows ? std::move(rows) : DemoRows(rowCount));
        d = ds;
    }));
    frame->SetOnOpenNode(TEditNodeEvent::From([](const Variant& id) {
        Application->MessageBox("记录 " + VarToStr(id), "查看", MB_ICONINFORMATION);
        return false;
    }));
    frame->SetbShowSerialNO(true);
    frame->SetMultiSelect(true);
    frame->SetSortEnabled(true);
    frame->SetColVisibility(true);
    frame->SetVerifyEnabled(true);
    frame->SetVerifyModes(VerifyModeBit(vmUndo));
    frame->RefreshList();
    excel->SetDBGridEh(frame->DBGridEh1);
    print->SetDBGridEh(frame->DBGridEh1);
    return form;
}

// Gives null for a null form, and also when no component of that name exists or it has another
// type.
TBaseListFrame* ListFrameOfSample(TForm* form) {
    return form ? dynamic_cast<TBaseListFrame*>(form->FindComponent("ListFrame1")) : nullptr;
}
