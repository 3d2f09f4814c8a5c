/*
 * Checks the class registry and property access by name against real forms. The first test covers
 * lookup and refused registrations, the second reads and writes properties through the class
 * description.
 */
#include "vcl/TypeInfo.h"

#include <gtest/gtest.h>

#include "vcl/Forms.h"

namespace {

namespace inner {
// Deliberately never registered, and nested in a namespace so that the qualified name has
// something to strip.
class TFrmUnregistered : public TForm {
  public:
    using TForm::TForm;
};
}  // namespace inner

TEST(ClassRegistry, UnregisteredClassesUseTheirNearestRegisteredAncestor) {
    ComponentPtr<TForm> f(new inner::TFrmUnregistered(nullptr));
    EXPECT_EQ(ClassNameOf(f.get()), "TFrmUnregistered");  // without the namespace
    const TClassInfo* info = ClassInfoOf(f.get());
    ASSERT_NE(info, nullptr);
    // The lookup by name misses, so the scan settles on the deepest registered ancestor.
    EXPECT_EQ(info->Name, "TForm");
    EXPECT_TRUE(info->InheritsFrom("twincontrol"));
    EXPECT_EQ(FindClass("tform"), info);
    EXPECT_EQ(FindClass("TNoSuchClass"), nullptr);
    // Refused as a duplicate before the parent is looked at; the next one fails on its missing
    // parent. Neither adds a class.
    EXPECT_THROW(RegisterClass<TForm>("TForm", "TCustomForm"), EComponentError);
    EXPECT_THROW(RegisterClass<TForm>("TOrphanForm", "TNoParent"), EClassNotFound);
}

TEST(ClassRegistry, PublishedPropertiesThroughTheDescription) {
    ComponentPtr<TForm> f(new TForm(nullptr));
    auto* plain = new TWinControl(f.get());
    // Forms publish Color and Font; a bare windowed control publishes neither, nor ReadOnly.
    EXPECT_TRUE(IsPublishedProp(f.get(), "Color"));
    EXPECT_TRUE(IsPublishedProp(f.get(), "font"));
    EXPECT_FALSE(IsPublishedProp(plain, "Color"));
    EXPECT_FALSE(IsPublishedProp(plain, "ReadOnly"));
    SetPropValue(f.get(), "Caption", Variant("标题"));
    EXPECT_EQ(f->Caption(), "标题");
    SetPropValue(f.get(), "Left", Variant(15));
    EXPECT_EQ(GetPropValue(f.get(), "Left").AsInteger(), 15);
    EXPECT_EQ(GetPropValue(f.get(), "Align").AsInteger(), alNone);
    // 5000000000 is beyond 32 bits and must raise rather than be cut down.
    EXPECT_THROW(SetPropValue(f.get(), "Left", Variant(5000000000LL)), EPropertyError);
    EXPECT_THROW(GetPropValue(f.get(), "NoSuch"), EPropertyError);
    EXPECT_THROW(GetPropValue(f.get(), "Font"), EPropertyError);  // an object, not a value
    EXPECT_EQ(GetObjectProp(f.get(), "Font"), f->Font());
    // Each name once, ancestors first.
    std::vector<const TPropInfo*> props = ClassInfoOf(f.get())->AllProps();
    EXPECT_EQ(props.front()->Name, "Tag");
    // Caption must not be listed again for an ancestor that also declares it.
    int captions = 0;
    for (const TPropInfo* p : props) captions += p->Name == "Caption";
    EXPECT_EQ(captions, 1);
}

}  // namespace
