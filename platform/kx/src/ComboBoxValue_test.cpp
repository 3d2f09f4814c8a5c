/*
 * Tests the combo box with values, its checking variant and the edit with typed values. The
 * fixtures put a few items with values into a box on a shown form and count change events. Input
 * calls act as the user, while direct setters act as code; the tests hold the two apart, since
 * setting a value by code fires no change and still works on a read-only box.
 */
#include "kx/ComboBoxValue.h"

#include <gtest/gtest.h>

#include "kx/CheckComboBox.h"
#include "kx/KxEdit.h"
#include "vcl/Forms.h"
#include "vcl/Input.h"
#include "vcl/TypeInfo.h"

namespace {

// The third item has no value, which covers the fallback to the item's text. The form owns the
// box, so the box is not deleted here.
class ValueComboTest : public ::testing::Test {
  protected:
    void SetUp() override {
        form.reset(new TForm(nullptr));
        box = new TkxComboBoxValue(form.get());
        box->SetParent(form.get());
        box->SetStyle(csDropDownList);
        box->AddItemValue("分段计提", "1");
        box->AddItemValue("自定义公式", "99");
        box->AddItemValue("无值", "");
        box->SetOnChange(TNotifyEvent::From([this](TObject*) { ++changes; }));
        form->Show();
    }
    ComponentPtr<TForm> form;
    TkxComboBoxValue* box = nullptr;
    int changes = 0;
};

TEST_F(ValueComboTest, ValueRoundTrips) {
    struct Case {
        const char* set;
        int index;
        const char* text;
        const char* value;
    } cases[] = {
        {"99", 1, "自定义公式", "99"},
        {"1", 0, "分段计提", "1"},
        {"无值", 2, "无值", "无值"},  // an item without a value stands for its text
        {"5", -1, "", ""},            // no item carries it: nothing selected
        {"", -1, "", ""},
    };
    // The empty value selects nothing although the third item carries none, because that item's
    // value reads as its text.
    for (const Case& k : cases) {
        box->SetValue(k.set);
        EXPECT_EQ(box->ItemIndex(), k.index) << k.set;
        EXPECT_EQ(box->Text(), k.text) << k.set;
        EXPECT_EQ(box->Value(), k.value) << k.set;
    }
    EXPECT_EQ(changes, 0);  // setting by code fires nothing
    // An index past the end gives an empty string and does not fail.
    EXPECT_EQ(box->ItemValue(7), "");
}

TEST_F(ValueComboTest, UserChoiceFiresChangeUnlessReadOnly) {
    ASSERT_TRUE(Input::ChooseItem(box, 1));
    EXPECT_EQ(box->Value(), "99");
    EXPECT_EQ(changes, 1);
    box->SetReadOnly(true);
    EXPECT_FALSE(Input::ChooseItem(box, 0));
    // Keys go to the focused control, so without the focus the next line would prove nothing. Up
    // from item 1 would otherwise move to item 0.
    box->SetFocus();
    Input::KeyDown(VK_UP);
    EXPECT_EQ(box->Value(), "99");
    EXPECT_EQ(changes, 1);
    box->SetValue("1");  // code still can
    EXPECT_EQ(box->Value(), "1");
}

TEST_F(ValueComboTest, SearchNarrowsTheShownListsFromTheFullOnes) {
    // Narrowing is skipped for list styles, so the box must be editable first.
    box->SetStyle(csDropDown);
    box->SetIncSearch(true);
    // Added while searching is on, so it has to land in the full lists as well as the shown ones:
    // three copied items plus this one make four.
    box->AddItemValue("分段收益", "7");
    ASSERT_EQ(box->AllItems()->Count(), 4);
    Input::TypeText(box, "分段");
    EXPECT_EQ(box->Text(), "分段");
    ASSERT_EQ(box->Items()->Count(), 2);
    EXPECT_EQ(box->Items()->Strings(1), "分段收益");
    EXPECT_EQ(box->ItemValue(1), "7");  // values stay with their items
    EXPECT_TRUE(box->DroppedDown());

    // Searching is already on and only two items are shown. The full lists must not be copied
    // again here, or the other two items would be lost.
    box->SetSearchAnywhere(true);
    box->SetText("");
    // No item text contains a 9, so the match can only come from a value.
    Input::TypeText(box, "9");  // matches the value 99
    ASSERT_EQ(box->Items()->Count(), 1);
    EXPECT_EQ(box->Items()->Strings(0), "自定义公式");
    Input::ChooseItem(box, 0);
    // The pick was item 0 of the narrowed list, which is item 1 of the full one; the value must
    // stay the same.
    box->ApplyFullLists();
    EXPECT_EQ(box->Items()->Count(), 4);
    EXPECT_EQ(box->Value(), "99");
}

TEST_F(ValueComboTest, PublishesTheReadOnlySwitch) {
    for (const char* prop : {"ReadOnly", "Color", "Values", "OnChange"})
        EXPECT_TRUE(IsPublishedProp(box, prop)) << prop;
    SetPropValue(box, "ReadOnly", Variant(true));
    EXPECT_TRUE(box->ReadOnly());
}

class CheckComboTest : public ::testing::Test {
  protected:
    void SetUp() override {
        form.reset(new TForm(nullptr));
        box = new TkxCheckComboBox(form.get());
        box->SetParent(form.get());
        for (const char* v : {"A", "B", "C"}) box->AddItemValue(String("项") + v, v);
        box->SetOnChange(TNotifyEvent::From([this](TObject*) { ++changes; }));
        form->Show();
    }
    ComponentPtr<TForm> form;
    TkxCheckComboBox* box = nullptr;
    int changes = 0;
};

TEST_F(CheckComboTest, ValueTextListsCheckedValuesInItemOrder) {
    Input::ChooseItem(box, 2);
    // Picked after C, yet A comes first in the value: the order is that of the items.
    Input::ChooseItem(box, 0);
    EXPECT_EQ(box->Value(), "A,C");
    EXPECT_EQ(box->Text(), "项A,项C");
    EXPECT_EQ(changes, 2);
    Input::ChooseItem(box, 2);  // a second pick unchecks
    EXPECT_EQ(box->Value(), "A");
}

TEST_F(CheckComboTest, AListStyleBoxShowsEveryCheckedTextAndSelectsNoItem) {
    // The parameter panel makes its check boxes drop-down lists: the shown text is still the checked
    // items' texts, whether one, several or none is checked, and no single item becomes selected.
    box->SetStyle(csDropDownList);
    // The steps build on each other: each pick toggles one check, so the second 0 and the second 2
    // undo the first ones.
    struct Step {
        int pick;  // -1: set the value text "B,C" by code
        const char* text;
    } steps[] = {{0, "项A"}, {2, "项A,项C"}, {0, "项C"}, {2, ""}, {-1, "项B,项C"}};
    for (const Step& k : steps) {
        if (k.pick >= 0) Input::ChooseItem(box, k.pick);
        else box->SetValue("B,C");
        EXPECT_EQ(box->Text(), k.text) << k.pick;
        EXPECT_EQ(box->ItemIndex(), -1) << k.pick;
    }
}

TEST_F(CheckComboTest, SettingTheValueTextChecksThoseValues) {
    struct Case {
        const char* set;
        const char* value;
    } cases[] = {
        {"B,C", "B,C"}, {"C, A", "A,C"}, {"A','B", "A,B"} /* the formula form */, {"Z", ""}, {"", ""},
    };
    // Each value replaces the checks of the case before. Blanks around a value are ignored, and an
    // unknown value checks nothing.
    for (const Case& k : cases) {
        box->SetValue(k.set);
        EXPECT_EQ(box->Value(), k.value) << k.set;
    }
    EXPECT_EQ(changes, 0);
    box->SetValue("A,B");
    // Changing the items drops all checks, including those of items that are still there.
    box->Items()->Add("D");  // a new list starts unchecked
    EXPECT_EQ(box->Value(), "");
    box->SetReadOnly(true);
    EXPECT_FALSE(Input::ChooseItem(box, 0));
    EXPECT_EQ(box->Value(), "");
}

TEST(KxEdit, ValueByKind) {
    ComponentPtr<TForm> form(new TForm(nullptr));
    auto* edit = new TKxEdit(form.get());
    edit->SetParent(form.get());
    struct Case {
        TKxEditKind kind;
        const char* text;
        Variant value;
        bool valid;
    } cases[] = {
        {ekString, "abc", Variant("abc"), true}, {ekString, "", Variant::Null(), true},
        {ekInteger, "42", Variant(42LL), true},  {ekInteger, "4.2", Variant::Null(), false},
        {ekFloat, "4.25", Variant(4.25), true},  {ekFloat, "x", Variant::Null(), false},
    };
    for (const Case& k : cases) {
        // The same text is judged by the kind: "4.2" is no integer, so its value is null and it is
        // not valid. Empty text also gives null but is valid as long as empty is allowed.
        edit->SetKind(k.kind);
        edit->SetText(k.text);
        EXPECT_EQ(edit->Value(), k.value) << k.text;
        EXPECT_EQ(edit->IsValid(), k.valid) << k.text;
    }
    edit->SetAllowEmpty(false);
    edit->SetText("");
    EXPECT_FALSE(edit->IsValid());

    form->Show();
    edit->SetKind(ekInteger);
    // Typing filters out what an integer can't hold, here the letter and the point, so "1a2.3"
    // leaves "123".
    Input::TypeText(edit, "1a2.3");
    EXPECT_EQ(edit->Text(), "123");
}

}  // namespace
