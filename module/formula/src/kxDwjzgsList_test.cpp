/*
 * Drives the list screen TFrmDwjzgsList through its public actions and checks what reaches the
 * service, the user and the report output. The fixture places the list on a shown main form and
 * feeds it request parameters through a callback. A scripted provider answers and records service
 * calls, while a scripted host checks message boxes. Editor dialogs are replaced by handlers that
 * write to a log. Service answers, expected messages and the selection must be set up before the
 * operation that uses them, and teardown fails a test if the host has noted a problem.
 */
#include "formula/kxDwjzgsList.h"

#include <gtest/gtest.h>

#include "TestProvider.h"
#include "data/RowsetXml.h"
#include "host/kxBusiness.h"
#include "kx/RepActions.h"
#include "vcl/TestHost.h"
#include "vcl/TypeInfo.h"

namespace {

// List rows with IDs 11, 12, 13.
String ListRows() {
    // The setters below address columns by position, so a column inserted here shifts the numbers
    // used in the loop.
    auto rs = Recordset::Create({{"L_ID", ColumnType::Integer},
                                 {"L_ZTBH", ColumnType::Integer},
                                 {"D_KSRQ", ColumnType::DateTime},
                                 {"D_JSRQ", ColumnType::DateTime},
                                 {"VC_FJJJDM", ColumnType::WString},
                                 {"VC_FJJJMC", ColumnType::WString},
                                 {"EN_YQNHSYL", ColumnType::Double},
                                 {"DAYS", ColumnType::Integer},
                                 {"vc_llr", ColumnType::WString},
                                 {"L_STAMP", ColumnType::Integer}});
    for (int i = 11; i <= 13; ++i) {
        rs->AddRow();
        rs->SetInt(0, i);
        rs->SetInt(1, 1001);
        // Day 45000 is 2023-03-15 and 45009 is 2023-03-24; counted with both ends that makes the
        // 10 stored in column 7.
        rs->SetDate(2, TDateTime(45000));
        rs->SetDate(3, TDateTime(45009));
        rs->SetText(4, "15000" + std::to_string(i));
        rs->SetText(5, "份额" + std::to_string(i));
        rs->SetDouble(6, 3.25);
        rs->SetInt(7, 10);
        rs->SetText(8, "1");
        // Stamps are 111, 112 and 113, distinct from the IDs, so a sent stamp shows which row it
        // was taken from.
        rs->SetInt(9, 100 + i);
    }
    return WriteRowsetXml(*rs);
}

// Keeps a copy of each report in the order produced and answers success, so an export test can
// index its exports as made[0], made[1] and so on.
struct Report : IReportOutput {
    std::vector<TReport> made;
    bool Produce(const TReport& r, String&) override {
        made.push_back(r);
        return true;
    }
};

// The list with its editor's operations recorded instead of opening dialogs.
class TRecordingList : public TFrmDwjzgsList {
  public:
    // The handlers are set after the base constructor has run, so these are the ones in force.
    // They capture this, which ties them to the object's address.
    explicit TRecordingList(TComponent* owner) : TFrmDwjzgsList(owner) {
        kind_.New = [this](const String& ztbh, Variant& id) {
            log.push_back("new " + ztbh);
            // The new record's ID is given whatever answer holds; 12 is also the middle row of
            // ListRows, so the list can stand on it after a reload.
            id = Variant(12);
            return answer;
        };
        kind_.Plxj = [this](const String& ztbh) {
            log.push_back("plxj " + ztbh);
            return answer;
        };
        kind_.Edit = [this](const Variant& id) { return Record("edit", id); };
        kind_.View = [this](const Variant& id) { return Record("view", id); };
        kind_.Verify = [this](const Variant& id) { return Record("verify", id); };
        kind_.Copy = [this](const Variant& id) { return Record("copy", id); };
    }
    // Logs before answering, so an operation that reports failure still leaves its entry, such as
    // "copy 13".
    bool Record(const String& what, const Variant& id) {
        log.push_back(what + " " + VarToStr(id));
        return answer;
    }
    std::vector<String> log;
    bool answer = true;
};

class FormulaList : public ::testing::Test {
  protected:
    void SetUp() override {
        form.reset(new TForm(nullptr));
        form->SetBounds(0, 0, 900, 600);
        Application->SetMainForm(form.get());
        form->Show();
        // The form owns the list; the plain pointer in the fixture is valid until TearDown resets
        // the form.
        list = NewComponent<TRecordingList>(form.get());
        list->SetParent(form.get());
        list->SetAlign(alClient);
        // Reads params and giveParams at call time, so a test can change either between two
        // operations without setting the callback again. The text is filled in even when the
        // answer is false.
        list->SetParamCallback(TParamCallback::From([this](WideString& xml) {
            ++asked;
            xml = Utf8ToUtf16(params);
            return giveParams;
        }));
        SetReportOutput(&report);
    }
    // The report output is detached first because it points into the fixture. Problems are
    // examined after the form is gone, so those noted during its destruction count too; element 0
    // is read only when the expectation fails.
    void TearDown() override {
        SetReportOutput(nullptr);
        form.reset();
        Application->SetMainForm(nullptr);
        EXPECT_TRUE(host.Problems().empty()) << host.Problems()[0];
    }
    // Leaves one recorded list request behind, which is why call counts in the tests start from 1.
    // A failed assertion here ends this helper, not the calling test.
    void Load() {
        provider.Answer("Get_Dwjzgssz_List", 0, Variant(ListRows()));
        list->RefreshList();
        ASSERT_EQ(list->ADODataSet1->RecordCount(), 3);
    }
    // Installs a selection callback that outlives this call, hence the captured copy of keys. An
    // empty vector plays a selection with nothing qualifying and answers Null.
    void Select(std::vector<Variant> keys) {
        list->SetMultiSelectAction(
            TMultiSelectAction::From([this, keys](TObject*, Variant& sel, const String& act) {
                acts.push_back(act);
                if (keys.empty()) {
                    sel = Variant::Null();
                    return;
                }
                // The count comes first and the keys follow: keys 11 and 13 give the array 2, 11,
                // 13.
                std::vector<Variant> all{Variant(static_cast<int>(keys.size()))};
                all.insert(all.end(), keys.begin(), keys.end());
                sel = Variant::ArrayOf(all);
            }));
    }
    // Parameter texts of one method in call order, so index 1 is that method's second call
    // whatever other methods ran between.
    std::vector<String> CallsOf(const String& method) const {
        std::vector<String> out;
        for (const auto& c : provider.Calls())
            if (c.method == method) out.push_back(c.params);
        return out;
    }

    TScriptedHost host;
    TTestProvider provider;
    Report report;
    ComponentPtr<TForm> form;
    TRecordingList* list = nullptr;
    String params = "<param ztbh=\"1001\" bdate=\"20230101\" edate=\"20231231\"/>";
    bool giveParams = true;
    int asked = 0;
    std::vector<String> acts;
};

TEST_F(FormulaList, IsBuiltInTheOrderAndLayoutOfItsOwnResource) {
    const std::pair<const char*, const char*> expected[] = {{"L_ZTBH", "账套"},
                                                            {"D_KSRQ", "开始日期"},
                                                            {"D_JSRQ", "结束日期"},
                                                            {"VC_FJJJDM", "分级基金代码"},
                                                            {"VC_FJJJMC", "分级基金名称"},
                                                            {"EN_YQNHSYL", "预期年化收益率"},
                                                            {"DAYS", "天数"},
                                                            {"vc_llr", "修改人"}};
    // Starting below zero lets the first column have index 0. Requiring a strict increase checks
    // the order while allowing other columns in between.
    int last = -1;
    for (const auto& [field, title] : expected) {
        TColumnEh* c = list->FindColumn(field, false);
        ASSERT_NE(c, nullptr) << field;
        EXPECT_EQ(c->Title()->Caption(), title);
        EXPECT_GT(c->Index(), last) << field;
        last = c->Index();
    }
    EXPECT_EQ(list->FindColumn("L_ZTBH", false)->Width(), 200);
    EXPECT_EQ(list->FindColumn("EN_YQNHSYL", false)->Alignment(), taRightJustify);
    EXPECT_EQ(list->LookField(), "L_ID");
    EXPECT_TRUE(list->bShowSerialNO());
    EXPECT_TRUE(list->MultiSelect());
    EXPECT_TRUE(list->SortEnabled());
    EXPECT_FALSE(list->ADODataSet1->EnableBCD());
    EXPECT_EQ(list->acUndo->Caption(), "撤回");
    EXPECT_FALSE(list->acFind->Visible());
    // Hiding an action does not disable its shortcut, so the shortcut has to be cleared as well.
    EXPECT_EQ(list->acFind->ShortCut(), 0);
    EXPECT_EQ(list->NacUnVerify->Action(), nullptr);
    TMenuItem* items = list->PopupMenu1->Items();
    EXPECT_EQ(items->IndexOf(list->N1), 5);
    EXPECT_EQ(items->IndexOf(list->NacDel), 6);
    EXPECT_EQ(list->N1->Caption(), "复制");
    // The settings browser finds the added actions by their published names.
    for (const auto& [prop, action] :
         {std::pair{"acExcel", list->actExcel}, std::pair{"acPlxj", list->actPlxj},
          std::pair{"acCopy", list->actCopy}}) {
        ASSERT_TRUE(IsPublishedProp(list, prop)) << prop;
        EXPECT_EQ(GetObjectProp(list, prop), action) << prop;
    }
    EXPECT_EQ(list->actPlxj->Caption(), "批量新建");
    EXPECT_EQ(list->actExcel->Caption(), "导出");
    EXPECT_EQ(list->actPrint->Caption(), "打印");
}

TEST_F(FormulaList, LoadsThroughTheParameterCallbackAndKeepsItsRowsOnFailure) {
    Load();
    ASSERT_EQ(CallsOf("Get_Dwjzgssz_List").size(), 1u);
    EXPECT_EQ(CallsOf("Get_Dwjzgssz_List")[0], params);
    EXPECT_TRUE(provider.Calls()[0].wide);
    auto* yield = dynamic_cast<TNumericField*>(list->ADODataSet1->FindField("EN_YQNHSYL"));
    ASSERT_NE(yield, nullptr);
    EXPECT_EQ(yield->DisplayFormat(), ",##0.000000");

    // A refused callback ends the refresh before any request: the count stays at 1 and the loaded
    // rows remain.
    giveParams = false;
    list->RefreshList();
    EXPECT_EQ(CallsOf("Get_Dwjzgssz_List").size(), 1u);
    EXPECT_EQ(list->ADODataSet1->RecordCount(), 3);

    giveParams = true;
    provider.Forget("Get_Dwjzgssz_List");
    provider.Answer("Get_Dwjzgssz_List", -1, Variant(), "");
    // The box is expected although the error text is empty, because the titled form with the error
    // icon (16) shows in any case.
    host.ExpectMessage("", "获取单位净值公式设置列表错误", 16);
    list->RefreshList();
    EXPECT_EQ(list->ADODataSet1->RecordCount(), 3);
}

TEST_F(FormulaList, AddAndBatchNewNeedAnAccountSet) {
    // A refusing callback ends both operations silently, whereas parameters without ztbh, tried
    // next, bring a warning from each.
    giveParams = false;
    list->acAdd->Execute();
    list->actPlxj->Execute();
    EXPECT_TRUE(list->log.empty());

    giveParams = true;
    params = "<param bdate=\"20230101\"/>";
    host.ExpectMessage("账套编号为空，请选择账套后再操作！", list->Caption(), 48);
    host.ExpectMessage("账套编号为空，请选择账套后再操作！", list->Caption(), 48);
    list->acAdd->Execute();
    list->actPlxj->Execute();
    EXPECT_TRUE(list->log.empty());

    params = "<param ztbh=\"1001\"/>";
    // This one answer serves both reloads, the one after the new record and the one after the
    // batch.
    provider.Answer("Get_Dwjzgssz_List", 0, Variant(ListRows()));
    list->acAdd->Execute();
    list->actPlxj->Execute();
    EXPECT_EQ(list->log, (std::vector<String>{"new 1001", "plxj 1001"}));
    EXPECT_EQ(CallsOf("Get_Dwjzgssz_List").size(), 2u);  // each reloads after success
    // The key given by the New handler is still current after the second reload, which brought no
    // key of its own.
    EXPECT_EQ(VarToStr(list->KeyValue()), "12");
}

TEST_F(FormulaList, WithoutMultiSelectActionTheSelectionOperationsDoNothing) {
    Load();
    list->acDel->Execute();
    list->acVerify->Execute();
    list->acUndo->Execute();
    list->actCopy->Execute();
    EXPECT_TRUE(list->log.empty());
    EXPECT_EQ(provider.Calls().size(), 1u);
    // Now the callback is asked and answers Null: the action names are recorded, yet no editor
    // opens and no request is sent.
    Select({});
    list->actCopy->Execute();
    EXPECT_FALSE(list->DelNode(Variant::Null()));
    EXPECT_EQ(acts, (std::vector<String>{"copy", "delete"}));
    EXPECT_EQ(provider.Calls().size(), 1u);
}

TEST_F(FormulaList, BatchDeleteStopsAtTheFirstFailureAndKeepsWhatWasDone) {
    Load();
    Select({Variant(11), Variant(12), Variant(13)});
    list->SetVerifyEnabled(true);
    // 289 is OK and Cancel (1) plus the question icon (32) plus the second button as default
    // (256). Cancelling must leave the service uncalled.
    host.ExpectMessage("当前选择的记录有3条可删除，请确认是否批量删除？", "批量删除确认", 289, IDCANCEL);
    EXPECT_FALSE(list->DelNode(Variant::Null()));
    EXPECT_TRUE(CallsOf("Del_Dwjzgssz_Item").empty());

    provider.Answer("Del_Dwjzgssz_Item", 0);
    // Record 11 succeeds, 12 fails and 13 is not sent. The result is still true because one
    // deletion was done, so the list has changed.
    provider.Answer("Del_Dwjzgssz_Item", -1, Variant(), "记录已被锁定");
    host.ExpectMessage("当前选择的记录有3条可删除，请确认是否批量删除？", "批量删除确认", 289);
    host.ExpectMessage("记录已被锁定", "删除单位净值公式设置", 48);
    EXPECT_TRUE(list->DelNode(Variant::Null()));
    const auto sent = CallsOf("Del_Dwjzgssz_Item");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(ParamAttr(sent[0], "ItemID").AsString(), "11");
    EXPECT_EQ(ParamAttr(sent[0], "Verify").AsString(), "1");
    EXPECT_EQ(ParamAttr(sent[1], "ItemID").AsString(), "12");

    // One qualifying record: the single prompt; an empty error text ends the batch silently.
    Select({Variant(13)});
    provider.Forget("Del_Dwjzgssz_Item");
    // With the warning icon an empty error text shows no box, so the confirmation is the sole
    // message expected. Nothing was deleted, hence false.
    provider.Answer("Del_Dwjzgssz_Item", -1, Variant(), "");
    host.ExpectMessage("请确认是否删除所选记录？", "确认删除", 289);
    EXPECT_FALSE(list->DelNode(Variant::Null()));
}

TEST_F(FormulaList, VerifyOpensTheEditorForOneAndCallsTheServiceForABatch) {
    Load();
    // One key goes to the editor's Verify handler without a confirmation question; two or more
    // take the batch path below.
    Select({Variant(12)});
    EXPECT_TRUE(list->VerifyNode(Variant::Null()));
    EXPECT_EQ(list->log, (std::vector<String>{"verify 12"}));
    EXPECT_EQ(provider.Calls().size(), 1u);  // the list itself sent nothing

    Select({Variant(11), Variant(13)});
    provider.Answer("Verify_Dwjzgssz_Item", 0);
    host.ExpectMessage("当前选择的记录有2条可复核，请确认是否批量复核通过？", "批量复核", 289);
    EXPECT_TRUE(list->VerifyNode(Variant::Null()));
    const auto sent = CallsOf("Verify_Dwjzgssz_Item");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(ParamAttr(sent[1], "ItemID").AsString(), "13");
    // Each verification names the version the list showed.
    EXPECT_EQ(ParamAttr(sent[0], "Stamp").AsString(), "111");
    // Stamps are matched by record ID, not by place in the selection: the second key is 13, the
    // third row, so its stamp is 113.
    EXPECT_EQ(ParamAttr(sent[1], "Stamp").AsString(), "113");

    provider.Forget("Verify_Dwjzgssz_Item");
    provider.Answer("Verify_Dwjzgssz_Item", -1, Variant(), "不能复核自己修改的记录");
    host.ExpectMessage("当前选择的记录有2条可复核，请确认是否批量复核通过？", "批量复核", 289);
    host.ExpectMessage("不能复核自己修改的记录", "复核单位净值公式设置", 48);
    // The first refusal stops the batch, so one error box appears for two keys, and with nothing
    // verified the result is false.
    EXPECT_FALSE(list->VerifyNode(Variant::Null()));
}

TEST_F(FormulaList, UndoConfirmsSinglyAndInBatches) {
    Load();
    const std::tuple<std::vector<Variant>, const char*, const char*> cases[] = {
        {{Variant(11)}, "请确认是否撤销编辑当前所选的记录？", "撤销编辑"},
        {{Variant(11), Variant(12)}, "当前选择的记录有2条可撤销编辑，请确认是否批量撤销？", "批量撤销编辑"},
    };
    // Recorded calls accumulate over the cases: 1 after the single undo, then 1 + 2 = 3 after the
    // batch.
    std::size_t expectedCalls = 0;
    for (const auto& [keys, text, title] : cases) {
        Select(keys);
        provider.Answer("Undo_Dwjzgssz_Item", 0);
        host.ExpectMessage(text, title, 289);
        EXPECT_TRUE(list->UndoNode(Variant::Null()));
        expectedCalls += keys.size();
        EXPECT_EQ(CallsOf("Undo_Dwjzgssz_Item").size(), expectedCalls);
    }
    EXPECT_EQ(ParamAttr(CallsOf("Undo_Dwjzgssz_Item").back(), "Stamp").AsString(), "112");
    // The selection of 11 and 12 from the last case is still installed, so the batch question is
    // asked again before the failure.
    provider.Forget("Undo_Dwjzgssz_Item");
    provider.Answer("Undo_Dwjzgssz_Item", -1, Variant(), "只有修改人可以撤回该修改");
    host.ExpectMessage("当前选择的记录有2条可撤销编辑，请确认是否批量撤销？", "批量撤销编辑", 289);
    host.ExpectMessage("只有修改人可以撤回该修改", "撤回单位净值公式设置修改", 48);
    EXPECT_FALSE(list->UndoNode(Variant::Null()));
}

TEST_F(FormulaList, CopyTakesOnlyTheFirstQualifyingRecordAndReloads) {
    Load();
    // Selection order differs from row order on purpose of the check: 13 comes first here, so it
    // is copied although 11 is the first row.
    Select({Variant(13), Variant(11)});
    provider.Answer("Get_Dwjzgssz_List", 0, Variant(ListRows()));
    list->actCopy->Execute();
    EXPECT_EQ(list->log, (std::vector<String>{"copy 13"}));
    EXPECT_EQ(CallsOf("Get_Dwjzgssz_List").size(), 2u);
    // A copy that reports no success must not reload, so the request count stays at 2.
    list->answer = false;
    list->actCopy->Execute();
    EXPECT_EQ(CallsOf("Get_Dwjzgssz_List").size(), 2u);
}

TEST_F(FormulaList, ExportNamesTheFileAfterTheAccountSetAndPeriod) {
    Load();
    // The name found for account set 1001 goes into the file name between the number and the
    // period, and 20230101 becomes 2023-01-01.
    provider.Answer("GetZTMC_List_Trade", 0, Variant(RowsetOf({"vc_name"}, {{"稳健分级"}})));
    list->actExcel->Execute();
    ASSERT_EQ(report.made.size(), 1u);
    EXPECT_EQ(report.made[0].FileName, "单位净值公式设置_1001_稳健分级_[2023-01-01_2023-12-31]");
    EXPECT_EQ(report.made[0].Title, "单位净值公式设置");
    EXPECT_TRUE(report.made[0].Option1);
    EXPECT_TRUE(report.made[0].Option2);
    EXPECT_EQ(ParamAttr(CallsOf("GetZTMC_List_Trade")[0], "ZTBH").AsString(), "1001");

    // No rows, and then a failed lookup: the shorter name.
    provider.Forget("GetZTMC_List_Trade");
    // Without a name the account set number is dropped too, leaving the title followed directly by
    // the period.
    provider.Answer("GetZTMC_List_Trade", 0, Variant(RowsetOf({"vc_name"}, {})));
    list->actExcel->Execute();
    EXPECT_EQ(report.made[1].FileName, "单位净值公式设置[2023-01-01_2023-12-31]");
    provider.Forget("GetZTMC_List_Trade");
    provider.Answer("GetZTMC_List_Trade", -1, Variant(), "账套不存在");
    // The failed lookup is reported to the user but does not stop the export, which goes on under
    // the shorter name.
    host.ExpectMessage("账套不存在", "获取指定账套的账套名称", 16);
    list->actExcel->Execute();
    EXPECT_EQ(report.made[2].FileName, "单位净值公式设置[2023-01-01_2023-12-31]");

    // Without parameters there is no export at all, so the count stays at the three made above.
    giveParams = false;
    list->actExcel->Execute();
    EXPECT_EQ(report.made.size(), 3u);
}

}  // namespace
