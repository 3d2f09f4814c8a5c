#include "kx/PsADOData.h"

#include <gtest/gtest.h>

#include "base/Exceptions.h"

namespace {

TEST(PsADOData, LocatesThroughTheIndexByTheColumnsKind) {
    auto rs = Recordset::Create({{"L_ID", ColumnType::Integer}, {"vc_dm", ColumnType::WString}});
    const std::pair<int, const char*> rows[] = {{5, "A"}, {7, "B"}, {5, "C"}, {9, "D"}};
    for (auto [id, dm] : rows) {
        rs->AddRow();
        rs->SetInt(0, id);
        rs->SetText(1, dm);
    }
    TpsADOData data(rs);
    EXPECT_THROW(data.Locate(Variant(5)), EDatabaseError);  // no index fields yet
    EXPECT_THROW(data.SetIndexFields("L_ID;nope"), ERecordsetError);
    data.SetIndexFields("L_ID");
    ASSERT_TRUE(data.Locate(Variant("9")));
    EXPECT_EQ(data.GetFieldValue("vc_dm").AsString(), "D");
    ASSERT_TRUE(data.Locate(Variant(5)));  // the first of two rows with that key
    EXPECT_EQ(data.GetFieldValue("VC_DM").AsString(), "A");
    for (const Variant& miss : {Variant(6), Variant("x"), Variant(5.5), Variant::Null()}) {
        EXPECT_FALSE(data.Locate(miss));
        EXPECT_EQ(data.GetFieldValue("vc_dm").AsString(), "A");  // the cursor stays
    }
    ASSERT_TRUE(data.Locate("L_ID;vc_dm", Variant::ArrayOf({Variant(5), Variant("C")})));
    EXPECT_EQ(rs->AbsolutePosition(), 3);
    EXPECT_FALSE(data.Locate("vc_dm", Variant("Z")));
    EXPECT_EQ(rs->AbsolutePosition(), 3);
    EXPECT_THROW(data.GetFieldValue("nope"), EDatabaseError);

    // Rows deleted or filtered out after the index was built are not found, the others still are.
    ASSERT_TRUE(data.Locate(Variant(7)));
    rs->Delete();
    EXPECT_FALSE(data.Locate(Variant(7)));
    rs->SetFilter("vc_dm <> 'D'");
    EXPECT_FALSE(data.Locate(Variant(9)));
    ASSERT_TRUE(data.Locate(Variant(5)));
    EXPECT_EQ(data.GetFieldValue("vc_dm").AsString(), "A");
}

}  // namespace
