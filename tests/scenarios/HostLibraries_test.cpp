/*
 * Calls the expression editor through its exported function and drives the dialog it opens, then
 * checks how dialogs take their colours from the shared display block. The editor receives its
 * expression in an XML parameter and answers 1 with a new text, 0 when there is none, and a
 * negative number with an error text when the parameter cannot be read. Dialog handlers are queued
 * on the scripted host before the call, since the function returns after the dialog has closed.
 */
#include "ScenarioFixture.h"
#include "host/kxPubUtils.h"
#include "kx/HostLibs.h"
#include "vcl/StdCtrls.h"

namespace {

TEST_F(Scenario, ExpressionEditorAnswersTheNewExpressionOnOk) {
    auto edit = GetLibProc<TEditExpression>(kKxCommonLib, "EditExpression");
    ASSERT_NE(edit, nullptr);
    // The expression contains "]]>", which one CDATA section cannot hold. It is cut after the two
    // brackets: the first section gives "[已过天数]]" and the second ">/365".
    const WideString params =
        u"<Param Ztbh=\"1001\" HasJzr=\"1\"><![CDATA[[已过天数]]]]><![CDATA[>/365]]></Param>";
    TScriptedHost host;
    String shown;
    host.ExpectDialog("TFrmExpression", [&](TCustomForm& form) {
        auto* memo = FindByPath<TMemo>(&form, "memExpression");
        shown = memo->Text();
        EXPECT_FALSE(memo->ReadOnly());
        memo->SetText("[母基金单位净值]*(1+[预期年化收益率]/100*");
        // The cursor position counts UTF-16 units while the text is UTF-8. "[母基金单位净值]" is 9 units
        // but 23 bytes, so the byte length would point past the end.
        memo->SetSelStart(static_cast<int>(Utf8ToUtf16(memo->Text()).size()));
        // The last function of the list, inserted at the cursor.
        auto* names = FindByPath<TComboBox>(&form, "cbNames");
        // The last function is IF, inserted with its opening parenthesis. The text set next
        // continues behind it and supplies both closing ones, for IF and for the bracket opened
        // before "1+".
        names->SetItemIndex(names->Items()->Count() - 1);
        FindByPath<TButton>(&form, "btnInsert")->Click();
        memo->SetSelText("[已过天数]>0,[已过天数],0)/[计提天数])");
        FindByPath<TButton>(&form, "btnOK")->Click();
    });
    Variant result;
    WideString error;
    EXPECT_EQ(edit(u"", params, result, error), 1);
    EXPECT_EQ(shown, "[已过天数]]>/365");  // the split section read back whole
    EXPECT_EQ(result.AsString(),
              "[母基金单位净值]*(1+[预期年化收益率]/100*IF([已过天数]>0,[已过天数],0)/[计提天数])");

    host.ExpectDialog("TFrmExpression", [&](TCustomForm& form) {
        EXPECT_TRUE(FindByPath<TMemo>(&form, "memExpression")->ReadOnly());
        EXPECT_FALSE(FindByPath<TButton>(&form, "btnOK")->Visible());
        EXPECT_FALSE(FindByPath<TButton>(&form, "btnInsert")->Enabled());
        EXPECT_EQ(FindByPath<TButton>(&form, "btnCancel")->Caption(), "关闭");
        form.SetModalResult(mrCancel);
    });
    // Cleared so that the check below can tell whether the read-only call wrote a result.
    result = Variant();
    EXPECT_EQ(edit(u"1", params, result, error), 0);  // read-only: nothing new to give
    EXPECT_TRUE(result.IsEmpty());

    host.ExpectDialog("TFrmExpression", [](TCustomForm& form) { form.SetModalResult(mrCancel); });
    EXPECT_EQ(edit(u"", params, result, error), 0);

    // The unfinished tag is refused before a dialog opens, so none is queued here.
    EXPECT_LT(edit(u"", u"<Param", result, error), 0);
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(host.Problems().empty()) << host.Problems().front();
}

TEST_F(Scenario, ExpressionEditorNamesTheFaultsPositionAndStaysOpen) {
    auto edit = GetLibProc<TEditExpression>(kKxCommonLib, "EditExpression");
    ASSERT_NE(edit, nullptr);
    // Positions count characters from 1. In the first formula the known name takes 9 characters
    // and the asterisk the tenth, so the unknown name starts at 11.
    const std::pair<const char*, const char*> faults[] = {
        {"[母基金单位净值]*[收益率]", "第11个字符的名称“[收益率]”未定义"},
        {"([已过天数]+1", "第1个字符的左括号“(”没有对应的右括号"},
        {"[已过天数]+1)", "第9个字符的右括号“)”没有对应的左括号"},
        {"MIN([已过天数]", "第4个字符的左括号“(”没有对应的右括号"},
        {"SUM(1,2)", "第1个字符的函数“SUM”未定义"},
        {"round(1)", "第1个字符的函数ROUND需要2个参数，实际为1个"},
        {"1+*2", "第3个字符处应为数值、名称、函数或左括号"},
        {"2 3", "第3个字符处应为运算符"},
        {"[已过天数", "第1个字符的名称缺少右方括号“]”"},
        {"1.2.3", "第1个字符的数值格式不正确"},
        {"(1>2)+1", "第3个字符的比较只能作为IF的条件或整个公式"},
    };
    TScriptedHost host;
    for (const auto& [text, message] : faults) {
        SCOPED_TRACE(text);
        host.ExpectDialog("TFrmExpression", [&](TCustomForm& form) {
            FindByPath<TMemo>(&form, "memExpression")->SetText(text);
            host.ExpectMessage(message, "公式检查", 48);
            FindByPath<TButton>(&form, "btnOK")->Click();
            EXPECT_EQ(form.ModalResult(), mrNone);  // the dialog stays open with the text
            EXPECT_EQ(FindByPath<TMemo>(&form, "memExpression")->Text(), text);
            // Closes the dialog by hand, since the refused OK left it open; the call then answers
            // 0.
            form.SetModalResult(mrCancel);
        });
        Variant result;
        WideString error;
        EXPECT_EQ(edit(u"", u"<Param Ztbh=\"1001\" HasJzr=\"1\"><![CDATA[]]></Param>", result, error), 0);
    }
    EXPECT_TRUE(host.Problems().empty()) << host.Problems().front();
}

TEST_F(Scenario, DialogsAreSkinnedOnlyWithTheDisplayBlockMapped) {
    ComponentPtr<TForm> dialog(NewComponent<TForm>(nullptr));
    const TColor plain = dialog->Color();
    ApplyDialogSkin(dialog.get(), 0);  // this copy of the utilities has not mapped the block
    EXPECT_EQ(dialog->Color(), plain);
    MapSharedDisplayBlock(Application->Handle());
    ApplyDialogSkin(dialog.get(), 0);
    // The colour has already been applied to the form, so it stays after the block is released.
    UnmapSharedDisplayBlock();
    EXPECT_NE(dialog->Color(), plain);
}

}  // namespace
