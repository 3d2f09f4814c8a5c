/*
 * Takes one operator through writes, reads and failing calls and compares the whole serialized
 * text along the way, so later expectations build on earlier steps.
 */
#include "kx/XMLOperator.h"

#include <gtest/gtest.h>

#include "base/Exceptions.h"

namespace {

TEST(XMLOperator, SetsReplacesAndReadsRootAttributes) {
    TXMLOperator op(WideString(u"<Params/>"));
    op.SetElement("", "ItemID", Variant(1));
    op.SetElement("", "vc_bz", Variant("a\"b&c<d>"));
    op.SetElement("", "ItemID", Variant(2));  // replaced in place, order kept
    EXPECT_EQ(op.Xml(), "<Params ItemID=\"2\" vc_bz=\"a&quot;b&amp;c&lt;d&gt;\"/>");
    EXPECT_EQ(op.GetElementAttr("", "vc_bz").AsString(), "a\"b&c<d>");
    EXPECT_TRUE(op.GetElementAttr("", "missing").IsNull());
    // Reading must not create the path: an added Row/Cell would show up in the next Xml().
    EXPECT_TRUE(op.GetElementAttr("Row/Cell", "x").IsNull());

    op.SetElement("Row", "n", Variant(2), String(), 1);  // the second Row, created with the first
    EXPECT_EQ(op.Xml(),
              "<Params ItemID=\"2\" vc_bz=\"a&quot;b&amp;c&lt;d&gt;\"><Row/><Row n=\"2\"/></Params>");
    EXPECT_EQ(op.GetElementAttr("Row", "n", 1).AsString(), "2");
    // Two names with one value are refused.
    EXPECT_THROW(op.SetElement("", std::vector<String>{"a", "b"}, std::vector<Variant>{Variant(1)}),
                 EConvertError);
    // An unclosed element already fails in the constructor, so no operator without a document
    // comes to exist.
    EXPECT_THROW(TXMLOperator(String("<Param>")), EConvertError);

    // A failing call changes nothing: neither the valid first attribute nor the path.
    const String before = op.Xml();
    EXPECT_THROW(op.SetElement("New", std::vector<String>{"ok", "bad name"},
                               std::vector<Variant>{Variant(1), Variant(2)}),
                 EConvertError);
    // An array is refused as an attribute value.
    EXPECT_THROW(op.SetElement("", "v", Variant::ArrayOf({Variant(1)})), EConvertError);
    EXPECT_EQ(op.Xml(), before);
}

}  // namespace
