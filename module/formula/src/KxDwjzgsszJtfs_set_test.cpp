/*
 * Drives the record dialog through its three entry functions, with a scripted provider in place of
 * the service. A test first queues the provider's answers and a lambda for the expected dialog,
 * then calls the entry function; the lambda acts on the dialog while it is open. Inside it, an
 * expected message is queued before the click that raises it. Unless a save succeeds, the lambda
 * must set a modal result or press the closing button so that the entry function returns. TearDown
 * turns whatever the scripted host noted as a problem into a test failure.
 */
#include "formula/KxDwjzgsszJtfs_set.h"

#include <gtest/gtest.h>

#include "TestProvider.h"
#include "host/kxBusiness.h"
#include "vcl/Input.h"
#include "vcl/TestHost.h"

namespace {

const char* const kEditor = "TKxDwjzgsszJtfs_setForm";
// Spelled out again here on purpose of comparison: a change to the dialog's own text then fails
// the tests.
const char* const kHint =
    "请输入正确的条件范围，如：\r\n(D, 2000)\r\n[2000, 4000]\r\n(4000, 8000]\r\n(8000, X]";

// The values are plain text, so a test can also store a ratio that is empty or no number. The id
// is fixed at 5, the same record the edit and view tests ask for.
String ItemRow(const String& range, const String& tcbl, const String& bdsy, const String& rate) {
    return RowsetOf({"l_id", "vc_tjfw", "en_tcbl", "l_bdsy", "en_bdsy"}, {{"5", range, tcbl, bdsy, rate}});
}

class AccrualEditor : public ::testing::Test {
  protected:
    void SetUp() override {
        main.reset(NewComponent<TForm>(nullptr));
        main->SetBounds(0, 0, 800, 600);
        Application->SetMainForm(main.get());
        main->Show();
    }
    void TearDown() override {
        // Application lets go of the form before it is destroyed and so never points at a dead
        // one.
        Application->SetMainForm(nullptr);
        main.reset();
        // ADD_FAILURE does not end the loop, so each problem is listed.
        for (const String& p : host.Problems()) ADD_FAILURE() << p;
    }
    static TKxDwjzgsszJtfs_setForm& Editor(TCustomForm& f) {
        // A cast to a reference throws std::bad_cast if another form was opened, where a pointer
        // would be null.
        return dynamic_cast<TKxDwjzgsszJtfs_setForm&>(f);
    }
    // Fills the dialog as a user would: the range typed, the ratio, the box and the rate.
    static void Fill(TKxDwjzgsszJtfs_setForm& e, const String& range, const String& tcbl, bool bdsy = false,
                     const String& rate = "") {
        e.edtTjfw->SetText("");
        // Typing goes through the key filter, while the ratio and rate below are set as text and
        // bypass theirs.
        Input::TypeText(e.edtTjfw, range);
        e.edtTcbl->SetText(tcbl);
        // The box comes before the rate because its click handler unlocks the rate edit, and
        // clearing it would set the rate to 0.
        Input::SetChecked(e.chkBdsy, bdsy);
        if (bdsy) e.edtbdsyl->SetText(rate);
    }
    // Method names in the order they were called, so back() is the latest.
    std::vector<String> Methods() const {
        std::vector<String> out;
        for (const auto& c : provider.Calls()) out.push_back(c.method);
        return out;
    }

    TScriptedHost host;
    TTestProvider provider;
    ComponentPtr<TForm> main;
};

TEST_F(AccrualEditor, NewSendsTheSaveDocumentInItsOrderAndKeepsTheStoredId) {
    // The status 31 is what the dialog must hand back as the new record's id.
    provider.Answer("Add_DwjzgsszJtfs_Item", 31);
    host.ExpectDialog(kEditor, [](TCustomForm& f) {
        auto& e = Editor(f);
        EXPECT_EQ(e.Caption(), "单位净值公式计提方式设置_新建");
        EXPECT_EQ(e.LabelTitle->Caption(), "单位净值公式计提方式设置_新建");
        EXPECT_EQ(e.LabelDesc->Caption(), "维护单位净值公式计提方式设置记录");
        EXPECT_EQ(e.edtTjfw->Hint(),
                  "条件范围格式举例：\r\n(D, 2000)\r\n[2000, 4000]\r\n(4000, 8000]\r\n(8000, X]");
        EXPECT_TRUE(e.edtTjfw->ShowHint());
        EXPECT_FALSE(e.chkBdsy->Checked());
        EXPECT_TRUE(e.edtbdsyl->ReadOnly());
        EXPECT_FALSE(e.edtbdsyl->TabStop());
        EXPECT_EQ(e.edtbdsyl->Color(), RGB(240, 240, 240));
        // The range text "2000.50" is sent as 2000.5. X as upper bound keeps its letter in vc_tjsx
        // and gives en_max 0, and the closing bracket gives l_bhsx 1.
        Fill(e, "(2000.50, X]", "12.5", true, "3.25");
        EXPECT_FALSE(e.edtbdsyl->ReadOnly());
        EXPECT_EQ(e.edtbdsyl->Color(), clWindow);
        Input::Click(e.BBtnOK);
        // Compared as a whole, so the attribute order counts too: the range first, then the ids,
        // the box, the rate and the ratio. ID is empty because nothing is stored yet.
        EXPECT_EQ(e.ParamText(),
                  "<Param l_bhxx=\"0\" vc_tjxx=\"2000.5\" en_min=\"2000.5\" vc_tjsx=\"X\" en_max=\"0\" "
                  "l_bhsx=\"1\" ID=\"\" l_mainid=\"77\" l_bdsy=\"1\" en_bdsy=\"3.25\" en_tcbl=\"12.5\"/>");
    });
    Variant id;
    EXPECT_TRUE(NewDwjzgsszJtfs(id, "77"));
    EXPECT_EQ(id.AsInteger(), 31);
    // One call in total also shows that a new record is not loaded first; ASSERT stops the test
    // before the indexing below could run past the end.
    ASSERT_EQ(provider.Calls().size(), 1u);
    EXPECT_TRUE(provider.Calls()[0].wide);
    EXPECT_EQ(provider.Calls()[0].method, "Add_DwjzgsszJtfs_Item");
}

TEST_F(AccrualEditor, EmptySettingIdOpensNothing) {
    Variant id;
    EXPECT_FALSE(NewDwjzgsszJtfs(id, ""));
    // Refused for lack of a main id although the record id 5 is given.
    EXPECT_FALSE(EditDwjzgsszJtfs(Variant(5), ""));
    EXPECT_TRUE(provider.Calls().empty());
}

// Each refused entry shows its message with its flags, sends nothing and keeps what was typed.
TEST_F(AccrualEditor, ChecksRefuseBeforeAnythingIsSent) {
    struct Case {
        const char* range;
        const char* tcbl;
        bool bdsy;
        const char* rate;
        const char* message;
        int flags;
    };
    // Each row breaks one check and passes those before it. The range rows cover no text, missing
    // brackets, bounds in the wrong order, an empty interval "[2000, 2000)" and a bound of 13
    // digits; an empty ratio gets the same message as 0.
    const Case cases[] = {
        {"", "10", false, "", kHint, kFlagsWarning},
        {"2000, 3000", "10", false, "", kHint, kFlagsWarning},
        {"(3000, 2000)", "10", false, "", kHint, kFlagsWarning},
        {"[2000, 2000)", "10", false, "", kHint, kFlagsWarning},
        {"(1234567.123456, X)", "10", false, "", "条件范围精度过大，请检查", kFlagsWarning},
        {"(D, X)", "0", false, "", "请输入提成比例", kFlagsInfo},
        {"(D, X)", "", false, "", "请输入提成比例", kFlagsInfo},
        {"(D, X)", "10", true, "0", "请输入保底收益率", kFlagsInfo},
    };
    for (const Case& c : cases) {
        // Rows with the range "(D, X)" share one trace text and are told apart by their expected
        // message.
        SCOPED_TRACE(c.range);
        // Capturing by reference is fine because the lambda runs inside the entry call of the same
        // pass, while c still exists.
        host.ExpectDialog(kEditor, [&](TCustomForm& f) {
            auto& e = Editor(f);
            Fill(e, c.range, c.tcbl, c.bdsy, c.rate);
            host.ExpectMessage(c.message, "提示", c.flags);
            Input::Click(e.BBtnOK);
            // mrNone means the refusal left the dialog open; the cancel at the end is what closes
            // it.
            EXPECT_EQ(e.ModalResult(), mrNone);
            EXPECT_EQ(e.edtTjfw->Text(), c.range);
            EXPECT_TRUE(e.ParamText().empty());
            e.SetModalResult(mrCancel);
        });
        Variant id;
        EXPECT_FALSE(NewDwjzgsszJtfs(id, "77"));
    }
    // Checked once after the loop, as the provider is shared by the rows.
    EXPECT_TRUE(provider.Calls().empty());
}

TEST_F(AccrualEditor, NegativeRatiosAreRefusedByTheirOwnMessages) {
    // The edits refuse a typed "-"; a negative value only comes in as a value.
    host.ExpectDialog(kEditor, [&](TCustomForm& f) {
        auto& e = Editor(f);
        Fill(e, "(D, X)", "10", true, "1");
        // SetValue does not pass through the key filter, which would drop a typed minus.
        e.edtTcbl->SetValue(-1);
        host.ExpectMessage("提成比例不能为负数，请输入正数值", "提示", kFlagsInfo);
        Input::Click(e.BBtnOK);
        // The ratio is made valid again, since it is checked before the rate and would hide the
        // second message.
        e.edtTcbl->SetValue(1);
        e.edtbdsyl->SetValue(-2);
        host.ExpectMessage("保底收益率不能为负数，请输入正数值", "提示", kFlagsInfo);
        Input::Click(e.BBtnOK);
        EXPECT_EQ(e.ModalResult(), mrNone);
        e.SetModalResult(mrCancel);
    });
    Variant id;
    EXPECT_FALSE(NewDwjzgsszJtfs(id, "77"));
    EXPECT_TRUE(provider.Calls().empty());
}

TEST_F(AccrualEditor, UncheckedGuaranteeSendsZeroes) {
    provider.Answer("Add_DwjzgsszJtfs_Item", 3);
    host.ExpectDialog(kEditor, [&](TCustomForm& f) {
        auto& e = Editor(f);
        // A rate of 5 is entered first, to show that clearing the box below wipes it and that 0 is
        // sent.
        Fill(e, "[2000, 4000]", "10", true, "5");
        Input::SetChecked(e.chkBdsy, false);
        EXPECT_EQ(e.edtbdsyl->Value(), 0);
        EXPECT_TRUE(e.edtbdsyl->ReadOnly());
        Input::Click(e.BBtnOK);
        EXPECT_NE(e.ParamText().find("l_bhxx=\"1\" vc_tjxx=\"2000\" en_min=\"2000\" vc_tjsx=\"4000\" "
                                     "en_max=\"4000\" l_bhsx=\"1\""),
                  String::npos)
            << e.ParamText();
        EXPECT_NE(e.ParamText().find("l_bdsy=\"0\" en_bdsy=\"0\""), String::npos) << e.ParamText();
    });
    Variant id;
    EXPECT_TRUE(NewDwjzgsszJtfs(id, "77"));
}

TEST_F(AccrualEditor, ServiceRefusalsKeepTheDialogOpen) {
    // The two add answers are used in turn by two clicks in one dialog: a rule rejection shows its
    // bare text as a warning, other failures get a prefix and the error flags.
    provider.Answer("Add_DwjzgsszJtfs_Item", kRuleRejection, Variant(), "条件范围与(D, 2000)重叠");
    provider.Answer("Add_DwjzgsszJtfs_Item", -1, Variant(), "数据库忙");
    provider.Answer("Edit_DwjzgsszJtfs_Item", -3, Variant(), "记录已删除");
    provider.Answer("Get_DwjzgsszJtfs_Item", 0, Variant(ItemRow("(D, 2000)", "10", "0", "0")));
    host.ExpectDialog(kEditor, [&](TCustomForm& f) {
        auto& e = Editor(f);
        Fill(e, "(1000, 3000)", "10");
        host.ExpectMessage("条件范围与(D, 2000)重叠", "提示", kFlagsWarning);
        Input::Click(e.BBtnOK);
        EXPECT_EQ(e.ModalResult(), mrNone);
        host.ExpectMessage("新建单位净值公式设置-计提方式时出错:\n\r数据库忙", "提示", kFlagsError);
        Input::Click(e.BBtnOK);
        EXPECT_EQ(e.ModalResult(), mrNone);
        // The record id changes only after a successful add, so another click would still send a
        // new record.
        EXPECT_TRUE(e.RecordID().IsEmpty());
        e.SetModalResult(mrCancel);
    });
    Variant id;
    EXPECT_FALSE(NewDwjzgsszJtfs(id, "77"));
    // The caller's variable was not written either.
    EXPECT_TRUE(id.IsEmpty());

    host.ExpectDialog(kEditor, [&](TCustomForm& f) {
        auto& e = Editor(f);
        host.ExpectMessage("编辑单位净值公式设置-计提方式时出错:\n\r记录已删除", "提示", kFlagsError);
        Input::Click(e.BBtnOK);
        // The document stays readable after a failed call, because it is cleared only at the start
        // of the next click.
        EXPECT_NE(e.ParamText().find("ID=\"5\" l_mainid=\"77\""), String::npos) << e.ParamText();
        e.SetModalResult(mrCancel);
    });
    EXPECT_FALSE(EditDwjzgsszJtfs(Variant(5), "77"));
}

TEST_F(AccrualEditor, EditLoadsTheRecordAndViewMakesItReadOnly) {
    provider.Answer("Get_DwjzgsszJtfs_Item", 0, Variant(ItemRow("(4000, 8000]", "20", "1", "3.5")));
    // Status 0 is success; an edit keeps its own id and does not take the status for one.
    provider.Answer("Edit_DwjzgsszJtfs_Item", 0);
    host.ExpectDialog(kEditor, [&](TCustomForm& f) {
        auto& e = Editor(f);
        EXPECT_EQ(e.Caption(), "单位净值公式计提方式设置_编辑");
        EXPECT_EQ(e.edtTjfw->Text(), "(4000, 8000]");
        EXPECT_DOUBLE_EQ(e.edtTcbl->Value(), 20);
        EXPECT_TRUE(e.chkBdsy->Checked());
        EXPECT_FALSE(e.edtbdsyl->ReadOnly());
        EXPECT_DOUBLE_EQ(e.edtbdsyl->Value(), 3.5);
        // Saves the loaded values unchanged, which also closes the dialog with mrOk.
        Input::Click(e.BBtnOK);
    });
    EXPECT_TRUE(EditDwjzgsszJtfs(Variant(5), "77"));
    EXPECT_EQ(provider.Calls()[0].params, "<Param ID=\"5\"/>");

    provider.Answer("Get_DwjzgsszJtfs_Item", 0, Variant(ItemRow("(4000, 8000]", "20", "1", "3.5")));
    host.ExpectDialog(kEditor, [&](TCustomForm& f) {
        auto& e = Editor(f);
        EXPECT_EQ(e.Caption(), "单位净值公式计提方式设置_查看");
        // The rate edit is the telling one: the stored box is checked, so loading unlocked it, and
        // it must have been locked again afterwards.
        for (TCustomEdit* edit : std::initializer_list<TCustomEdit*>{e.edtTjfw, e.edtTcbl, e.edtbdsyl}) {
            EXPECT_TRUE(edit->ReadOnly()) << edit->Name();
            EXPECT_EQ(edit->Color(), RGB(240, 240, 240)) << edit->Name();
        }
        EXPECT_FALSE(e.chkBdsy->Enabled());
        EXPECT_FALSE(e.BBtnOK->Visible());
        EXPECT_FALSE(e.BBtnOK->Enabled());
        EXPECT_EQ(e.BBtnCancel->Caption(), "关闭");
        EXPECT_TRUE(e.BBtnCancel->Default());
        EXPECT_EQ(e.ActiveControl(), e.BBtnCancel);
        // Enter on the default button closes the dialog.
        Input::Key(VK_RETURN);
        EXPECT_EQ(e.ModalResult(), mrCancel);
    });
    // Viewing ends with mrCancel and so returns false; the last call being the load shows that
    // nothing was saved.
    EXPECT_FALSE(ViewDwjzgsszJtfs(Variant(5)));
    EXPECT_EQ(Methods().back(), "Get_DwjzgsszJtfs_Item");
}

TEST_F(AccrualEditor, AFailedOrBrokenLoadOpensNoDialog) {
    // The four loads below use these answers in order: a service failure, a ratio that is no
    // number, a checked box with an empty rate, and an answer without rows.
    provider.Answer("Get_DwjzgsszJtfs_Item", -2, Variant(), "无权查看");
    provider.Answer("Get_DwjzgsszJtfs_Item", 0, Variant(ItemRow("(D, X)", "abc", "0", "0")));
    provider.Answer("Get_DwjzgsszJtfs_Item", 0, Variant(ItemRow("(D, X)", "10", "1", "")));
    provider.Answer("Get_DwjzgsszJtfs_Item", 0, Variant(RowsetOf({"l_id"}, {})));
    // Only the service failure shows a message; the two conversion errors reach the caller as
    // exceptions.
    host.ExpectMessage("获取单条记录信息时出错:\n\r无权查看", "提示", kFlagsError);
    EXPECT_FALSE(EditDwjzgsszJtfs(Variant(5), "77"));
    // A ratio that is empty or no number is a conversion error for the application to report.
    EXPECT_THROW(ViewDwjzgsszJtfs(Variant(5)), EConvertError);
    EXPECT_THROW(EditDwjzgsszJtfs(Variant(5), "77"), EConvertError);
    // No rows: the fields stay empty.
    host.ExpectDialog(kEditor, [&](TCustomForm& f) {
        EXPECT_EQ(Editor(f).edtTjfw->Text(), "");
        f.SetModalResult(mrCancel);
    });
    EXPECT_FALSE(EditDwjzgsszJtfs(Variant(5), "77"));
}

TEST_F(AccrualEditor, KeyFiltersAndEnterSkippingReadOnlyEdits) {
    host.ExpectDialog(kEditor, [&](TCustomForm& f) {
        auto& e = Editor(f);
        // The small letters d, a and b are dropped, while the space between the brackets stays
        // because the filter lets it through.
        Input::TypeText(e.edtTjfw, "(d8000,abX] []-.0123456789D");
        EXPECT_EQ(e.edtTjfw->Text(), "(8000,X] []-.0123456789D");
        Input::TypeText(e.edtTcbl, "-12");
        EXPECT_DOUBLE_EQ(e.edtTcbl->Value(), 12);
        // Enter moves on and passes over the read-only rate edit to the check box.
        e.edtTcbl->SetFocus();
        Input::KeyPress('\r');
        EXPECT_EQ(e.ActiveControl(), e.chkBdsy);
        // With the box checked the rate edit is no longer read-only, so the same Enter from the
        // ratio now stops there.
        Input::SetChecked(e.chkBdsy, true);
        Input::TypeText(e.edtbdsyl, "-3");
        EXPECT_DOUBLE_EQ(e.edtbdsyl->Value(), 3);
        e.edtTcbl->SetFocus();
        Input::KeyPress('\r');
        EXPECT_EQ(e.ActiveControl(), e.edtbdsyl);
        e.SetModalResult(mrCancel);
    });
    Variant id;
    EXPECT_FALSE(NewDwjzgsszJtfs(id, "77"));
}

}  // namespace
