/*
 * Checks the picker and the month calendar on both paths into them: values set by code, and edits
 * made as a user through UserSetDateTime, UserSetDate and Input::SetChecked. The change counters
 * tell the two apart, since only user edits that take effect are expected to raise OnChange.
 */
#include "kx/DateTimePicker.h"

#include <gtest/gtest.h>

#include "base/Exceptions.h"
#include "vcl/Forms.h"
#include "vcl/Input.h"

namespace {

// The form is passed as owner of the picker, so the fixture keeps only a plain pointer to it, and
// changes counts its OnChange events.
class PickerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        form.reset(new TForm(nullptr));
        picker = new TkxfDateTimePicker(form.get());
        picker->SetParent(form.get());
        picker->SetOnChange(TNotifyEvent::From([this](TObject*) { ++changes; }));
        form->Show();
    }
    ComponentPtr<TForm> form;
    TkxfDateTimePicker* picker = nullptr;
    int changes = 0;
};

TEST_F(PickerTest, ValueRoundTripsThroughNull) {
    struct Case {
        Variant set;
        Variant value;
        const char* shown;
    } cases[] = {
        {Variant(EncodeDateTime(2024, 3, 5, 13, 30, 0)), Variant("20240305"), "2024-03-05"},
        {Variant::Null(), Variant::Null(), ""},
        {Variant("20231231"), Variant("20231231"), "2023-12-31"},
        {Variant(), Variant::Null(), ""},
        {Variant(45292.0), Variant("20240101"), "2024-01-01"},
    };
    // The cases run in order on one picker, so each null follows a real date and the next date
    // must bring the format back. A numeric Variant is read as a day number: 45292.0 gives
    // 20240101. The first case loses its 13:30, as the kind is a plain date.
    for (const Case& k : cases) {
        picker->SetValue(k.set);
        EXPECT_EQ(picker->Value(), k.value) << k.shown;
        EXPECT_EQ(picker->DisplayText(), k.shown);
    }
    // Five values set by code have raised no event.
    EXPECT_EQ(changes, 0);
    picker->SetValue(Variant::Null());
    picker->UserSetDateTime(EncodeDate(2024, 6, 1));  // a pick gives it a value again
    EXPECT_EQ(picker->Value(), Variant("20240601"));
    EXPECT_EQ(picker->DisplayText(), "2024-06-01");
    EXPECT_EQ(changes, 1);
}

TEST_F(PickerTest, CheckBoxDecidesNull) {
    picker->SetShowCheckbox(true);
    picker->SetValue(Variant("20240105"));
    EXPECT_TRUE(picker->Checked());
    picker->SetValue(Variant::Null());
    EXPECT_FALSE(picker->Checked());
    EXPECT_TRUE(picker->IsNull());
    ASSERT_TRUE(Input::SetChecked(picker, true));
    // Setting Null only unticked the box and left the date alone, so ticking it again brings
    // 20240105 back.
    EXPECT_EQ(picker->Value(), Variant("20240105"));
    Input::SetChecked(picker, false);
    EXPECT_TRUE(picker->Value().IsNull());
    // The user's tick and untick count one each; the two SetValue calls add nothing.
    EXPECT_EQ(changes, 2);
}

TEST_F(PickerTest, BadTextLeavesThePickerAsItWas) {
    picker->SetValue(Variant("20240105"));
    EXPECT_THROW(picker->SetValue(Variant("next week")), EConvertError);
    EXPECT_EQ(picker->Value(), Variant("20240105"));
}

TEST_F(PickerTest, ReadOnlyRefusesTheUser) {
    picker->SetShowCheckbox(true);
    picker->SetValue(Variant("20240105"));
    picker->SetReadOnly(true);
    EXPECT_FALSE(Input::SetChecked(picker, false));
    // The pick gets as far as Change, which puts 20240105 back and returns before the base class
    // can notify.
    picker->UserSetDateTime(EncodeDate(2030, 1, 1));
    EXPECT_EQ(picker->Value(), Variant("20240105"));
    EXPECT_EQ(changes, 0);
    picker->SetValue(Variant("20240201"));  // code still can
    EXPECT_EQ(picker->Value(), Variant("20240201"));
}

TEST(MonthCalendar, ValueIsTheDateText) {
    ComponentPtr<TForm> form(new TForm(nullptr));
    auto* cal = new TkxfMonthCalendar(form.get());
    int changes = 0;
    cal->SetOnChange(TNotifyEvent::From([&](TObject*) { ++changes; }));
    cal->SetValue(Variant("2024-02-29"));
    EXPECT_EQ(cal->Value(), Variant("20240229"));
    cal->SetValue(Variant::Null());  // no null state: unchanged
    EXPECT_EQ(cal->Value(), Variant("20240229"));
    // This is the day already shown, so it is not counted; only the move to 1 March is.
    cal->UserSetDate(EncodeDate(2024, 2, 29));
    cal->UserSetDate(EncodeDate(2024, 3, 1));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(cal->Value(), Variant("20240301"));
}

}  // namespace
