/*
 * Runs one list frame against a scripted host and provider, with a report output that records what
 * it is given. The fixture shows the list inside a form and supplies a fixed period through the
 * parameter callback. The test follows that period from the refresh request to the exported file's
 * name, then tries an add that must be refused.
 */
#include "tdformula/kxTDDwjzgsList.h"

#include <gtest/gtest.h>

#include "TestProvider.h"
#include "host/kxBusiness.h"
#include "kx/RepActions.h"
#include "vcl/TestHost.h"
#include "vcl/TypeInfo.h"

namespace {

struct Report : IReportOutput {
    std::vector<TReport> made;
    bool Produce(const TReport& r, String&) override {
        made.push_back(r);
        return true;
    }
};

class TDList : public ::testing::Test {
  protected:
    void SetUp() override {
        form.reset(new TForm(nullptr));
        form->SetBounds(0, 0, 900, 600);
        Application->SetMainForm(form.get());
        form->Show();
        list = NewComponent<TFrmTDDwjzgsList>(form.get());
        list->SetParent(form.get());
        list->SetAlign(alClient);
        // The lambda reads params when it is called, so a test can change the member before
        // refreshing.
        list->SetParamCallback(TParamCallback::From([this](WideString& xml) {
            xml = Utf8ToUtf16(params);
            return true;
        }));
        SetReportOutput(&report);
    }
    void TearDown() override {
        // The output points at a fixture member, so it is detached before the fixture goes away.
        SetReportOutput(nullptr);
        form.reset();
        Application->SetMainForm(nullptr);
        // The index is evaluated only when the expectation fails, so an empty list is not indexed.
        EXPECT_TRUE(host.Problems().empty()) << host.Problems()[0];
    }
    String params = "<param bdate=\"20120101\" edate=\"20120331\"/>";
    TScriptedHost host;
    TTestProvider provider;
    Report report;
    ComponentPtr<TForm> form;
    TFrmTDDwjzgsList* list = nullptr;
};

TEST_F(TDList, ItsOwnListCallTextsAndNoBatchNew) {
    // The browser finds no batch new on this list.
    EXPECT_FALSE(IsPublishedProp(list, "acPlxj"));
    EXPECT_EQ(GetObjectProp(list, "acExcel"), list->actExcel);
    EXPECT_EQ(GetObjectProp(list, "acCopy"), list->actCopy);

    provider.Answer("Get_TDDwjzgssz_List", -1, Variant(), "数据库不可用");
    host.ExpectMessage("数据库不可用", "获取特定单位净值公式设置列表错误", 16);
    list->RefreshList();
    ASSERT_EQ(provider.Calls().size(), 1u);
    EXPECT_EQ(provider.Calls()[0].method, "Get_TDDwjzgssz_List");
    EXPECT_EQ(provider.Calls()[0].params, params);

    // Without an account set name the export is named after the period alone.
    provider.Answer("GetZTMC_List_Trade", 0, Variant(RowsetOf({"vc_name"}, {})));
    // The period's 20120101 becomes 2012-01-01 in the file name, while the title carries no
    // period.
    list->actExcel->Execute();
    ASSERT_EQ(report.made.size(), 1u);
    EXPECT_EQ(report.made[0].FileName, "特定单位净值公式设置[2012-01-01_2012-03-31]");
    EXPECT_EQ(report.made[0].Title, "特定单位净值公式设置");
    // Adding needs an account set.
    host.ExpectMessage("账套编号为空，请选择账套后再操作！", list->Caption(), 48);
    Variant id;
    EXPECT_FALSE(list->AddNode(id));
}

}  // namespace
