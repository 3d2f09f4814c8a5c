#include "ScenarioFixture.h"
#include "host/kxPubUtils.h"
#include "kx/HostLibs.h"

namespace {

TEST_F(Scenario, ExpressionEditorAnswersTheNewExpressionOnOk) {
    auto edit = GetLibProc<TEditExpression>(kKxCommonLib, "EditExpression");
    ASSERT_NE(edit, nullptr);
    const WideString params =
        u"<Param Ztbh=\"1001\" HasJzr=\"1\"><![CDATA[[收益率]]]]><![CDATA[>/365]]></Param>";
    TScriptedHost host;
    String shown;
    host.ExpectDialog("TFrmExpression", [&](TCustomForm& form) {
        auto* memo = FindByPath<TWinControl>(&form, "memExpression");
        shown = memo->Text();
        EXPECT_TRUE(memo->Enabled());
        memo->SetText("[收益率]/366");
        form.SetModalResult(mrOk);
    });
    Variant result;
    WideString error;
    EXPECT_EQ(edit(u"", params, result, error), 1);
    EXPECT_EQ(shown, "[收益率]]>/365");  // the split section read back whole
    EXPECT_EQ(result.AsString(), "[收益率]/366");

    host.ExpectDialog("TFrmExpression", [&](TCustomForm& form) {
        EXPECT_FALSE(FindByPath<TWinControl>(&form, "memExpression")->Enabled());
        form.SetModalResult(mrOk);
    });
    result = Variant();
    EXPECT_EQ(edit(u"1", params, result, error), 0);  // read-only: nothing new to give
    EXPECT_TRUE(result.IsEmpty());

    host.ExpectDialog("TFrmExpression", [](TCustomForm& form) { form.SetModalResult(mrCancel); });
    EXPECT_EQ(edit(u"", params, result, error), 0);

    EXPECT_LT(edit(u"", u"<Param", result, error), 0);
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(host.Problems().empty()) << host.Problems().front();
}

TEST_F(Scenario, DialogsAreSkinnedOnlyWithTheDisplayBlockMapped) {
    ComponentPtr<TForm> dialog(NewComponent<TForm>(nullptr));
    const TColor plain = dialog->Color();
    ApplyDialogSkin(dialog.get(), 0);  // this copy of the utilities has not mapped the block
    EXPECT_EQ(dialog->Color(), plain);
    MapSharedDisplayBlock(Application->Handle());
    ApplyDialogSkin(dialog.get(), 0);
    UnmapSharedDisplayBlock();
    EXPECT_NE(dialog->Color(), plain);
}

}  // namespace
