/*
 * Exercises the formula editor through its public opening functions, with a provider that plays
 * back prepared service answers and a host that scripts dialogs and message boxes. A test queues
 * the answers and expected windows first, then opens the editor; the queued script runs inside the
 * modal call and works the controls. Afterwards the test reads the recorded request documents to
 * check what was sent. The fixture fails a test that leaves an expected window unshown, so the
 * order and number of expectations are part of what is tested.
 */
#include "formula/kxDwjzgsList_Edit.h"

#include <gtest/gtest.h>

#include "TestProvider.h"
#include "data/RowsetXml.h"
#include "host/kxBusiness.h"
#include "host/kxPubUtils.h"
#include "kx/DateTexts.h"
#include "kx/HostData.h"
#include "vcl/Graphics.h"
#include "vcl/TestHost.h"

namespace {

// One version of a setting as the view service returns it. Dates are day numbers, so 45000 is
// 2023-03-15, and a null expression becomes a database null instead of empty text.
struct Version {
    int xgbz;
    int ztbh;
    double ksrq, jsrq;
    int jtts, gslx;
    const char* fjjjdm;
    double yield;
    const char* expression;
};

// Builds the service answer as rowset XML. Values are written by column position, so the column
// list and the numbers below must change together.
String ViewRows(const std::vector<Version>& versions) {
    auto rs = Recordset::Create({{"l_id", ColumnType::Integer},
                                 {"l_ztbh", ColumnType::Integer},
                                 {"d_ksrq", ColumnType::DateTime},
                                 {"d_jsrq", ColumnType::DateTime},
                                 {"L_JTTS", ColumnType::Integer},
                                 {"l_gslx", ColumnType::Integer},
                                 {"vc_fjjjdm", ColumnType::WString},
                                 {"en_yqnhsyl", ColumnType::Double},
                                 {"vc_Expression", ColumnType::WString},
                                 {"l_xgbz", ColumnType::Integer},
                                 {"L_STAMP", ColumnType::Integer}});
    for (const Version& v : versions) {
        rs->AddRow();
        // The versions share record ID 7, the same ID the tests pass to the opening functions.
        rs->SetInt(0, 7);
        rs->SetInt(1, v.ztbh);
        rs->SetDate(2, TDateTime(v.ksrq));
        rs->SetDate(3, TDateTime(v.jsrq));
        rs->SetInt(4, v.jtts);
        rs->SetInt(5, v.gslx);
        rs->SetText(6, v.fjjjdm);
        rs->SetDouble(7, v.yield);
        if (v.expression)
            rs->SetText(8, v.expression);
        else
            rs->SetNull(8);
        rs->SetInt(9, v.xgbz);
        // Gives changed versions a stamp that can be traced back: flag 3 yields 43, while flag 1
        // yields a null stamp.
        if (v.xgbz > 1)
            rs->SetInt(10, 40 + v.xgbz);
        else
            rs->SetNull(10);
    }
    return WriteRowsetXml(*rs);
}

using Editor = TFrmDwjzgsList_Edit;

class FormulaEditor : public ::testing::Test {
  protected:
    // Account set 1001 carries editing, deleting and verifying rights and 1002 carries none, which
    // gives the tests one usable and one refused set. Verification starts switched off, and the
    // two fund codes are there for any dialog that selects an account set.
    void SetUp() override {
        books.AddBook("分级基金", "1001", "稳健分级", hgEdit | hgDelete | hgVerify);
        books.AddBook("分级基金", "1002", "进取分级", hgNone);
        main.reset(new TForm(nullptr));
        main->SetBounds(0, 0, 1000, 700);
        Application->SetMainForm(main.get());
        main->Show();
        Verification(false);
        provider.Answer("Get_Fjjjdm_Dwjzgssz", 0, Variant(RowsetOf({"fjjjdm"}, {{"150001"}, {"150002"}})));
    }
    void TearDown() override {
        main.reset();
        Application->SetMainForm(nullptr);
        // An expected dialog or message that never appeared is still pending here and fails the
        // test.
        EXPECT_EQ(host.Pending(), 0);
        // The message after the check is evaluated only on failure, so the first element is read
        // only when the list has one.
        EXPECT_TRUE(host.Problems().empty()) << host.Problems()[0];
    }
    // Answers for a method queue up and the last one keeps being used, so the earlier setting has
    // to be forgotten before a new one can take effect.
    void Verification(bool on) {
        provider.Forget("Get_Account_SysParam");
        provider.Answer("Get_Account_SysParam", 0, Variant(RowsetOf({"v"}, {{on ? "1" : "3"}})));
    }
    void View(const std::vector<Version>& versions) {
        provider.Forget("View_Dwjzgssz_Item");
        provider.Answer("View_Dwjzgssz_Item", 0, Variant(ViewRows(versions)));
    }
    // Returns the parameter documents of one method in call order. Taking element 0 presumes that
    // the call was made, which is why some tests assert the size first.
    std::vector<String> CallsOf(const String& method) const {
        std::vector<String> out;
        for (const auto& c : provider.Calls())
            if (c.method == method) out.push_back(c.params);
        return out;
    }
    // The dialog's script: runs body on the editor, then presses OK (the dialog must close) or Cancel.
    void ExpectEditor(std::function<void(Editor&)> body) {
        // The body is copied into the script because the script runs later, inside the modal call.
        // Whatever a body captures by reference must still be alive then.
        host.ExpectDialog("TFrmDwjzgsList_Edit", [body](TCustomForm& form) {
            auto& dlg = dynamic_cast<Editor&>(form);
            body(dlg);
            // Ends the modal loop when the body did not close the dialog. A result already set by
            // OK is left alone, so a successful save is not turned into a cancel.
            if (form.ModalResult() == mrNone) form.SetModalResult(mrCancel);
        });
    }

    TScriptedHost host;
    TTestProvider provider;
    TStaticHostData books;
    THostDataScope scope{&books};
    ComponentPtr<TForm> main;
};

// Compares the titles, button states and account set control of the six modes, without loading a
// record.
TEST_F(FormulaEditor, OpenModesSetTitlesTextsAndControlStates) {
    struct Row {
        int mode;
        const char* title;
        const char* desc;
        bool okVisible;
        const char* ok;
        const char* cancel;
        bool ztReadOnly;
        int entry;
    };
    const Row rows[] = {
        {kDwjzgsView, "单位净值公式设置记录－查看", "查看单位净值公式设置记录", false, "确定", "关闭", true,
         0},
        {kDwjzgsNew, "单位净值公式设置记录－新增", "维护单位净值公式设置记录", true, "确定", "取消", false,
         1},
        {kDwjzgsBatchNew, "单位净值公式设置记录－批量新增", "维护单位净值公式设置记录", true, "确定", "取消",
         false, 1},
        {kDwjzgsEdit, "单位净值公式设置记录－编辑", "维护单位净值公式设置记录", true, "确定", "取消", true,
         1},
        {kDwjzgsVerify, "单位净值公式设置记录－复核", "复核单位净值公式设置记录", true, "复核", "取消", true,
         0},
        {kDwjzgsCopy, "单位净值公式设置记录－复制", "复制单位净值公式设置记录", true, "确定", "取消", false,
         1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.mode);
        // A new editor for each row keeps control states set by one mode from leaking into the
        // next.
        ComponentPtr<Editor> dlg(NewComponent<Editor>(Application));
        EXPECT_EQ(dlg->Caption(), "单位净值公式设置");
        dlg->SetMode(r.mode);
        EXPECT_EQ(dlg->Caption(), r.title);
        EXPECT_EQ(dlg->LabelTitle->Caption(), r.title);
        EXPECT_EQ(dlg->LabelDesc->Caption(), r.desc);
        EXPECT_EQ(dlg->BBtnOK->Visible(), r.okVisible);
        EXPECT_EQ(dlg->BBtnOK->Caption(), r.ok);
        EXPECT_EQ(dlg->BBtnCancel->Caption(), r.cancel);
        EXPECT_EQ(dlg->cbZt->ReadOnly(), r.ztReadOnly);
        EXPECT_EQ(dlg->cbZt->EntryID(), r.entry);
        // Only batch-new unlocks this box and preselects its first entry; in the other modes it
        // stays locked and blank.
        EXPECT_EQ(dlg->cbbpl->ReadOnly(), r.mode != kDwjzgsBatchNew);
        EXPECT_EQ(dlg->cbbpl->Text(), r.mode == kDwjzgsBatchNew ? "每天" : "");
        EXPECT_TRUE(dlg->edtYqnhsyl->ReadOnly());
        EXPECT_FALSE(dlg->lblRemark->Visible());
    }
    // The second editor never gets a mode, so these are the values left by the form resource and
    // FormCreate. The default type is segmented, which is why many tests need only set the accrual
    // days.
    ComponentPtr<Editor> dlg(NewComponent<Editor>(Application));
    EXPECT_EQ(dlg->ClientWidth(), 659);
    EXPECT_EQ(dlg->ClientHeight(), 314);
    EXPECT_EQ(dlg->edtJtts->MaxValue(), 999999999999.0);
    EXPECT_EQ(dlg->cbbfjjjdm->Left(), 426);
    EXPECT_EQ(dlg->edtJtts->Top(), 224);
    EXPECT_EQ(dlg->BBtnOK->Left(), 471);
    EXPECT_EQ(dlg->cbbGslx->Value(), "1");
}

// Covers a set that is known but carries no rights, 1002, and one that is not in the books at all,
// 9999. The message title already names the mode, so the mode has been applied before the refusal.
TEST_F(FormulaEditor, NewRefusesAnAccountSetTheOperatorMayNotUse) {
    host.ExpectMessage("该用户没有可操作的账套权限，请联系管理员", "单位净值公式设置记录－新增", 48);
    Variant id;
    EXPECT_FALSE(NewDwjzgssz("1002", id));
    host.ExpectMessage("该用户没有可操作的账套权限，请联系管理员", "单位净值公式设置记录－批量新增", 48);
    EXPECT_FALSE(PlxjDwjzgssz("9999"));
}

// Presses OK three times. The first stops because the tier count is 0, the second fetches ID 501
// but the save is rejected, and the third saves under the same ID and closes.
TEST_F(FormulaEditor, NewSegmentedSettingChecksItsTiersAndSavesUnderTheFetchedID) {
    provider.Answer("GetJtfsCount_Dwjzgssz", 0);
    provider.Answer("GetJtfsCount_Dwjzgssz", 2);
    provider.Answer("GetID_Dwjzgssz", 501);
    provider.Answer("Add_Dwjzgssz_Item", -1, Variant(), "期间重叠");
    provider.Answer("Add_Dwjzgssz_Item", 501);
    ExpectEditor([&](Editor& dlg) {
        EXPECT_EQ(dlg.cbZt->SelectedCode(), "1001");
        EXPECT_EQ(dlg.cbbfjjjdm->Value(), "150001");
        EXPECT_EQ(static_cast<int>(dlg.dtpBegin->DateTime().Value),
                  static_cast<int>(GetAccountingDate().Value));
        dlg.edtJtts->SetValue(365);
        dlg.cbbfjjjdm->SetValue("150002");
        host.ExpectMessage("请设置计提方式", "提示", 48);
        dlg.BBtnOK->Click();
        // The count was asked with 0 because no ID is fetched until the checks have passed.
        EXPECT_EQ(ParamAttr(CallsOf("GetJtfsCount_Dwjzgssz")[0], "l_mainid").AsString(), "0");
        host.ExpectMessage("期间重叠", "新增单位净值公式设置记录", 48);
        dlg.BBtnOK->Click();
        EXPECT_EQ(dlg.ModalResult(), mrNone);
        dlg.BBtnOK->Click();  // the ID fetched for the failed save is used again
        EXPECT_EQ(dlg.ModalResult(), mrOk);
    });
    Variant id;
    EXPECT_TRUE(NewDwjzgssz("1001", id));
    EXPECT_EQ(id.AsInteger(), 501);
    // Two save attempts, yet only one ID was drawn.
    EXPECT_EQ(CallsOf("GetID_Dwjzgssz").size(), 1u);
    const auto saves = CallsOf("Add_Dwjzgssz_Item");
    ASSERT_EQ(saves.size(), 2u);
    const String day = kxDateToStr(GetAccountingDate());
    // Both dates default to the accounting date. The yield is 0 and the expression empty because
    // the type is segmented.
    EXPECT_EQ(saves[1],
              "<Param ID=\"501\" verify=\"0\" ztbh=\"1001\" bdate=\"" + day + "\" gslx=\"1\" edate=\"" + day +
                  "\" Jtts=\"365\" fjjjdm=\"150002\" yqnhsyl=\"0\" l_dwjzgsid=\"0\"><![CDATA[]]></Param>");
    // A confirmed record keeps its tiers; clean-up belongs to cancelling.
    EXPECT_TRUE(CallsOf("DelByMainID_DwjzgsszJtfs").empty());
}

// Runs each refused input in a new dialog, which the script then cancels. No ID has been fetched
// by that point, so cancelling sends no clean-up request.
TEST_F(FormulaEditor, OkChecksRunInOrderAndKeepTheDialogOpen) {
    struct Case {
        const char* name;
        std::function<void(Editor&)> set;
        const char* text;
        const char* title;
        int flags;
    };
    // Each case passes the checks that come before its own. Zero days counts as not filled in,
    // whereas -5 counts as filled in, gets past the tier count of 3 and is stopped by the sign
    // check.
    const Case cases[] = {
        {"accrual days 0", [](Editor&) {}, "请输入『计提天数』", "提示", 48},
        {"end before start",
         [](Editor& d) {
             // The days are given a value first, because otherwise the missing-days message would
             // come before the date check. The end date is then set one day before the start.
             d.edtJtts->SetValue(10);
             d.dtpEnd->SetDateTime(TDateTime(d.dtpBegin->DateTime().Value - 1));
         },
         "结束日期不能小于开始日期,请重新设置！", "提示", 48},
        {"negative accrual days", [](Editor& d) { d.edtJtts->SetValue(-5); },
         "计提天数不能为负数，请输入正数值", "提示", 48},
        {"custom without expression", [](Editor& d) { d.cbbGslx->ChooseItem(1); }, "请设置自定义公式", "提示",
         48},
        {"negative yield",
         [](Editor& d) {
             d.cbbGslx->ChooseItem(1);
             // Without a formula the missing-expression message would appear before the yield is
             // looked at.
             d.SetExpression("[母基金单位净值]*1.02");
             d.edtYqnhsyl->SetValue(-1);
         },
         "预期年化收益率不能为负数，请输入正数值", "提示", 48},
    };
    provider.Answer("GetJtfsCount_Dwjzgssz", 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectEditor([&](Editor& dlg) {
            c.set(dlg);
            host.ExpectMessage(c.text, c.title, c.flags);
            dlg.BBtnOK->Click();
            EXPECT_EQ(dlg.ModalResult(), mrNone);
        });
        Variant id;
        EXPECT_FALSE(NewDwjzgssz("1001", id));
    }
    // No refused OK drew an ID, so the fetch comes after the checks.
    EXPECT_TRUE(CallsOf("GetID_Dwjzgssz").empty());

    // A failed count check shows the prefixed text under its own title.
    provider.Forget("GetJtfsCount_Dwjzgssz");
    // A negative status is a failed call and must not be taken for a count of no tiers; the
    // failure has its own text, title and flags.
    provider.Answer("GetJtfsCount_Dwjzgssz", -1, Variant(), "数据库忙");
    ExpectEditor([&](Editor& dlg) {
        dlg.edtJtts->SetValue(30);
        host.ExpectMessage("判断是否存在计提方式时报错:\n\r数据库忙", "计提方式存在校验", 16);
        dlg.BBtnOK->Click();
    });
    Variant id;
    EXPECT_FALSE(NewDwjzgssz("1001", id));
}

// Opening the tier dialog fetches the ID early, so cancelling afterwards has something to remove.
// The removal is made to fail, which shows that the error is reported and the opening function
// still returns false.
TEST_F(FormulaEditor, CancellingANewSettingRemovesTheTiersOfItsFetchedID) {
    provider.Answer("GetID_Dwjzgssz", 601);
    provider.Answer("DelByMainID_DwjzgsszJtfs", -1, Variant(), "被占用");
    provider.Answer("Get_DwjzgsszJtfs_List", 0, Variant(RowsetOf({"L_ID"}, {})));
    provider.Answer("GetZTMC_List_Trade", 0, Variant(RowsetOf({"vc_name"}, {{"稳健分级"}})));
    ExpectEditor([&](Editor& dlg) {
        // The first click draws ID 601 and the second finds it in place, so a single fetch is
        // recorded.
        dlg.btnJtfs->Click();
        EXPECT_EQ(dlg.RecordID(), 601);
        dlg.btnJtfs->Click();  // the ID stays
    });
    // One scripted tier dialog for each of the two clicks. They are queued behind the editor
    // because they open while it is running.
    for (int i = 0; i < 2; ++i)
        host.ExpectDialog("TKxDwjzgsszJtfsForm", [](TCustomForm& f) { f.SetModalResult(mrCancel); });
    for (const String& list : CallsOf("Get_DwjzgsszJtfs_List"))
        EXPECT_EQ(ParamAttr(list, "l_mainid").AsString(), "601") << list;
    host.ExpectMessage("删除对应的计提方式记录时出错\n\r\n\r被占用", "提示", 16);
    Variant id;
    EXPECT_FALSE(NewDwjzgssz("1001", id));
    EXPECT_EQ(CallsOf("GetID_Dwjzgssz").size(), 1u);
    ASSERT_EQ(CallsOf("DelByMainID_DwjzgsszJtfs").size(), 1u);
    EXPECT_EQ(ParamAttr(CallsOf("DelByMainID_DwjzgsszJtfs")[0], "l_mainid").AsString(), "601");

    // A new setting cancelled before any ID was fetched has nothing to clean up.
    ExpectEditor([](Editor&) {});
    // The record ID is still 0 here, so the number of removal calls stays at one.
    EXPECT_FALSE(NewDwjzgssz("1001", id));
    EXPECT_EQ(CallsOf("DelByMainID_DwjzgsszJtfs").size(), 1u);
}

// Follows a changed record through verification, from the comparison of its two versions to the
// request that confirms it.
TEST_F(FormulaEditor, VerifyShowsThePriorVersionBesideTheChangedOneAndSendsTheVerification) {
    Verification(true);
    // The versions differ in end date and accrual days and agree in start date, so exactly the two
    // differing fields are expected in red below.
    View({{1, 1001, 45000, 45100, 365, 1, "150001", 0, nullptr},
          {3, 1001, 45000, 45200, 360, 1, "150001", 0, nullptr}});
    // The checks behind OK also run when verifying, so the record needs a tier count above zero.
    provider.Answer("GetJtfsCount_Dwjzgssz", 2);
    provider.Answer("Verify_Dwjzgssz_Item", 0);
    ExpectEditor([&](Editor& dlg) {
        // The loaded change flag replaces the plain verify title with one that names a changed
        // record.
        EXPECT_EQ(dlg.Caption(), "单位净值公式设置－修改复核");
        EXPECT_EQ(dlg.LabelTitle->Caption(), "单位净值公式设置－修改复核");
        EXPECT_TRUE(dlg.VerifyPanel->Visible());
        EXPECT_EQ(dlg.edtJtts->Value(), 360);
        EXPECT_EQ(dlg.dtpEnd->DateTime().Value, 45200);
        EXPECT_EQ(dlg.edtJtts->Font()->Color(), clRed);
        EXPECT_EQ(dlg.dtpEnd->Font()->Color(), clRed);
        EXPECT_NE(dlg.dtpBegin->Font()->Color(), clRed);
        // The first radio button shows the earlier version, with 365 days; the second goes back to
        // the changed one, with 360.
        dlg.RadioButton1->Click();
        EXPECT_EQ(dlg.edtJtts->Value(), 365);
        EXPECT_EQ(dlg.dtpEnd->DateTime().Value, 45100);
        dlg.RadioButton2->Click();
        EXPECT_EQ(dlg.edtJtts->Value(), 360);
        EXPECT_TRUE(dlg.btnJtfs->Enabled());  // the tiers can be looked at
        dlg.BBtnOK->Click();
        EXPECT_EQ(dlg.ModalResult(), mrOk);
    });
    EXPECT_TRUE(VerifyDwjzgssz(Variant(7)));
    const String view = CallsOf("View_Dwjzgssz_Item")[0];
    EXPECT_EQ(ParamAttr(view, "ItemID").AsString(), "7");
    EXPECT_EQ(ParamAttr(view, "Verify").AsString(), "1");
    EXPECT_EQ(ParamAttr(view, "Action").AsString(), "View");
    EXPECT_EQ(CallsOf("GetJtfsCount_Dwjzgssz").size(), 1u);  // verify runs the checks of OK first
    ASSERT_EQ(CallsOf("Verify_Dwjzgssz_Item").size(), 1u);
    EXPECT_EQ(ParamAttr(CallsOf("Verify_Dwjzgssz_Item")[0], "ItemID").AsString(), "7");
    // The stamp sent must be that of the version on display: flag 3 was given stamp 43, and the
    // earlier version has none.
    EXPECT_EQ(ParamAttr(CallsOf("Verify_Dwjzgssz_Item")[0], "Stamp").AsString(),
              "43");  // the changed version
}

// Checks that a stored formula survives switching the type back and forth, and that it reaches the
// service only while the custom type is selected.
TEST_F(FormulaEditor, EditingACustomFormulaKeepsItsExpressionAndSendsItOnlyForThatType) {
    View({{1, 1001, 45000, 45000, 0, 99, "150002", 2.5, "[母基金单位净值]*2"}});
    provider.Answer("Edit_Dwjzgssz_Item", 0);
    ExpectEditor([&](Editor& dlg) {
        EXPECT_EQ(dlg.Caption(), "单位净值公式设置记录－编辑");
        EXPECT_FALSE(dlg.VerifyPanel->Visible());
        EXPECT_EQ(dlg.Expression(), "[母基金单位净值]*2");
        EXPECT_EQ(dlg.cbbfjjjdm->Value(), "150002");
        EXPECT_FALSE(dlg.edtYqnhsyl->ReadOnly());
        EXPECT_TRUE(dlg.edtJtts->ReadOnly());
        EXPECT_TRUE(dlg.btnzdygs->Enabled());
        EXPECT_FALSE(dlg.btnJtfs->Enabled());
        EXPECT_TRUE(dlg.lblRemark->Visible());
        // The formula itself begins with a bracket, hence the doubled one after the CDATA opening.
        EXPECT_NE(dlg.SaveText().find("<![CDATA[[母基金单位净值]*2]]>"), String::npos);
        // The segmented type hides the formula from the saved text but does not erase it, so
        // choosing custom again needs no retyping.
        dlg.cbbGslx->ChooseItem(0);
        EXPECT_EQ(dlg.Expression(), "[母基金单位净值]*2");
        EXPECT_NE(dlg.SaveText().find("<![CDATA[]]>"), String::npos);
        dlg.cbbGslx->ChooseItem(1);
        // The visit to the segmented type reset the yield from 2.5 to 0, so a new value is entered
        // before saving.
        dlg.edtYqnhsyl->SetValue(3.125);
        host.ExpectMessage("该项供报表取数使用，计算理论单位净值时，使用自定义公式计算", "说明", 64);
        dlg.lblRemark->Click();
        dlg.BBtnOK->Click();
    });
    EXPECT_TRUE(EditDwjzgssz(Variant(7)));
    const String view = CallsOf("View_Dwjzgssz_Item")[0];
    EXPECT_EQ(ParamAttr(view, "Verify").AsString(), "0");
    // Editing asks for the record without an Action attribute, whereas the verify test above finds
    // it set to View.
    EXPECT_TRUE(ParamAttr(view, "Action").IsNull());
    // The record was opened with ID 7, so nothing has to be fetched.
    EXPECT_TRUE(CallsOf("GetID_Dwjzgssz").empty());
    const String saved = CallsOf("Edit_Dwjzgssz_Item")[0];
    EXPECT_EQ(ParamAttr(saved, "ID").AsString(), "7");
    EXPECT_EQ(ParamAttr(saved, "gslx").AsString(), "99");
    EXPECT_EQ(ParamAttr(saved, "yqnhsyl").AsString(), "3.125");
    // The custom type does not use accrual days and sends them as 0.
    EXPECT_EQ(ParamAttr(saved, "Jtts").AsString(), "0");
    EXPECT_EQ(ParamAttr(saved, "bdate").AsString(), kxDateToStr(TDateTime(45000)));
}

// The load error is shown first, then the dialog opens anyway in its view state, with no OK button
// and locked dates. The script closes it with a cancel, and the function returns false.
TEST_F(FormulaEditor, ViewHidesOkAndAFailedLoadStillShowsTheDialog) {
    provider.Answer("View_Dwjzgssz_Item", -1, Variant(), "记录不存在");
    host.ExpectMessage("记录不存在", "获取单位净值公式设置记录", 48);
    ExpectEditor([](Editor& dlg) {
        EXPECT_FALSE(dlg.BBtnOK->Visible());
        EXPECT_EQ(dlg.BBtnCancel->Caption(), "关闭");
        EXPECT_TRUE(dlg.dtpBegin->ReadOnly());
    });
    EXPECT_FALSE(ViewDwjzgssz(Variant(7)));
}

// Copies record 7 three times: the ID fetch fails, then the tier copy fails, then both succeed.
// Only the last run may show the editor, so only that one registers a dialog script.
TEST_F(FormulaEditor, CopyFetchesANewIDAndCopiesTheTiersBeforeShowing) {
    View({{1, 1001, 45000, 45009, 365, 1, "150001", 0, nullptr}});
    provider.Answer("GetID_Dwjzgssz", -1, Variant(), "序列不可用");
    host.ExpectMessage("获取主键ID时出错:序列不可用", "提示", 16);
    EXPECT_FALSE(CopyDwjzgssz(Variant(7)));

    provider.Forget("GetID_Dwjzgssz");
    provider.Answer("GetID_Dwjzgssz", 802);
    provider.Answer("Copy_Dwjzgssz_Jtfs", -1, Variant(), "源记录没有计提方式");
    host.ExpectMessage("复制对应的计提方式记录时出错:源记录没有计提方式", "提示", 16);
    EXPECT_FALSE(CopyDwjzgssz(Variant(7)));
    const String copy = CallsOf("Copy_Dwjzgssz_Jtfs")[0];
    // The request must carry both numbers: 7 as the source and 802 as the target of the copied
    // tiers.
    EXPECT_EQ(ParamAttr(copy, "l_old_mainid").AsString(), "7");
    EXPECT_EQ(ParamAttr(copy, "l_mainid").AsString(), "802");

    provider.Forget("Copy_Dwjzgssz_Jtfs");
    provider.Answer("Copy_Dwjzgssz_Jtfs", 0);
    // A copy goes through the same tier check on OK as a new record.
    provider.Answer("GetJtfsCount_Dwjzgssz", 1);
    provider.Answer("Add_Dwjzgssz_Item", 802);
    ExpectEditor([](Editor& dlg) {
        // The dialog already holds the new ID while its fields still show the values of the source
        // record.
        EXPECT_EQ(dlg.RecordID(), 802);
        EXPECT_EQ(dlg.edtJtts->Value(), 365);
        dlg.BBtnOK->Click();
    });
    EXPECT_TRUE(CopyDwjzgssz(Variant(7)));
    EXPECT_EQ(ParamAttr(CallsOf("Add_Dwjzgssz_Item")[0], "ID").AsString(), "802");
    // Cancelling a copy leaves the copied tiers: nothing is removed.
    EXPECT_TRUE(CallsOf("DelByMainID_DwjzgsszJtfs").empty());
}

// Works the editor directly instead of through the opening functions, so the save routing of four
// modes can be compared in one loop. Viewing never saves and verifying has its own request, so
// neither is listed.
TEST_F(FormulaEditor, EachModeSavesThroughItsMethodAndNamesItsFailure) {
    struct Row {
        int mode;
        const char* method;
        const char* title;
        bool newId;
    };
    const Row rows[] = {
        {kDwjzgsNew, "Add_Dwjzgssz_Item", "新增单位净值公式设置记录", true},
        {kDwjzgsBatchNew, "PLAdd_Dwjzgssz_Item", "新增单位净值公式设置记录", true},
        {kDwjzgsEdit, "Edit_Dwjzgssz_Item", "修改单位净值公式设置记录", false},
        {kDwjzgsCopy, "Add_Dwjzgssz_Item", "复制单位净值公式设置记录", true},
    };
    provider.Answer("GetJtfsCount_Dwjzgssz", 1);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.method);
        // New and copy share one service method; clearing it first keeps an answer left from an
        // earlier row out of the next one.
        provider.Forget(r.method);
        // The first save is rejected and the second returns 900, so each mode shows both its
        // failure title and its handling of the returned ID.
        provider.Answer(r.method, -1, Variant(), "保存失败");
        provider.Answer(r.method, 900);
        ComponentPtr<Editor> dlg(NewComponent<Editor>(Application));
        dlg->SetMode(r.mode);
        dlg->cbZt->SelectByCode("1001");
        // An ID is set beforehand so that OK does not try to fetch one.
        dlg->SetRecordID(7);
        dlg->edtJtts->SetValue(365);
        host.ExpectMessage("保存失败", r.title, 48);
        dlg->BBtnOK->Click();
        EXPECT_EQ(dlg->ModalResult(), mrNone);
        // A rejected save must leave the ID untouched, or the retry would go out under another
        // number.
        EXPECT_EQ(dlg->RecordID(), 7);
        dlg->BBtnOK->Click();
        EXPECT_EQ(dlg->ModalResult(), mrOk);
        // Adding, batch adding and copying take over the returned 900; editing ignores it and
        // stays at 7.
        EXPECT_EQ(dlg->RecordID(), r.newId ? 900 : 7);
        // The successful request was still sent with 7, since the returned ID is stored only
        // afterwards.
        EXPECT_EQ(ParamAttr(CallsOf(r.method).back(), "ID").AsString(), "7");
    }
    EXPECT_TRUE(CallsOf("GetID_Dwjzgssz").empty());  // every mode had its ID
}

}  // namespace
