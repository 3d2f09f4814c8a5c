/*
 * Checks how the currency edit's value, text and change events follow each other when code sets a
 * value, a user types or pastes, and the focus moves. The fixture puts a second edit on the form
 * so that the focus has somewhere to go, and counts OnChange calls. Tests reset that count where
 * earlier steps would blur the result.
 */
#include "rx/CurrencyEdit.h"

#include <gtest/gtest.h>

#include "vcl/Forms.h"
#include "vcl/Input.h"
#include "vcl/TypeInfo.h"

namespace {

class CurrencyEditTest : public ::testing::Test {
  protected:
    void SetUp() override {
        form.reset(new TForm(nullptr));
        edit = new TCurrencyEdit(form.get());
        edit->SetParent(form.get());
        other = new TEdit(form.get());
        other->SetParent(form.get());
        other->SetTop(40);
        edit->SetOnChange(TNotifyEvent::From([this](TObject*) { ++changes; }));
        form->Show();
    }
    // Moving the focus away makes the edit show its display text.
    void Leave() { other->SetFocus(); }

    ComponentPtr<TForm> form;
    TCurrencyEdit* edit = nullptr;
    TEdit* other = nullptr;
    int changes = 0;
};

// The halves pin the rounding: 2.5 without decimals must show 3, not the even 2, and 12.345 with
// two must show 12.35.
TEST_F(CurrencyEditTest, DisplayTextForEachFormatTheScreensUse) {
    struct Case {
        const char* format;
        int decimals;
        double value;
        const char* text;
    } cases[] = {
        // find dialog's number editor
        {",0.00;-,0.00", 2, 1234567.891, "1,234,567.89"},
        {",0.00;-,0.00", 2, -1234.5, "-1,234.50"},
        {",0.00;-,0.00", 2, 0, "0.00"},
        // annualised yield, guaranteed return rate
        {"#,##0.0000", 4, 12.34567, "12.3457"},
        {"#,##0.0000", 4, 1234.5, "1,234.5000"},
        {"#,##0.0000", 4, 0, "0.0000"},
        // accrual days
        {"#,##0", 0, 365, "365"},
        {"#,##0", 0, 1234, "1,234"},
        {"#,##0", 0, 2.5, "3"},
        // commission ratio
        {"#,##0.00", 2, 12.345, "12.35"},
        {"#,##0.00", 2, 0.5, "0.50"},
        // formula parameters
        {",0.00#############;-,0.00#############", 15, 1.5, "1.50"},
        {",0.00#############;-,0.00#############", 15, 1234.123456789, "1,234.123456789"},
        {",0.00#############;-,0.00#############", 15, -0.25, "-0.25"},
    };
    // With the focus, the first case would show the editing text 1234567.89, without commas.
    Leave();
    for (const Case& k : cases) {
        // The places come before the value, which is rounded to them when set: 12.34567 is 12.3457
        // at four places but 12.35 at two.
        edit->SetDecimalPlaces(k.decimals);
        edit->SetDisplayFormat(k.format);
        edit->SetValue(k.value);
        EXPECT_EQ(edit->Text(), k.text) << k.format << " " << k.value;
        EXPECT_EQ(edit->DisplayText(), k.text) << k.format << " " << k.value;
    }
}

// No leading part is used: 12a gives 0, not 12. A lone minus is what a user has typed on the way
// to a negative number, and 1e400 is beyond the range of double.
TEST(CurrencyEditParse, TextThatIsNoNumberGivesZero) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"1,234.5", 1234.5}, {" 12 ", 12}, {"-3.25", -3.25}, {"+7", 7}, {"", 0},
        {"abc", 0},          {"12a", 0},   {"1.2.3", 0},     {"-", 0},  {"1e400", 0},
    };
    for (const Case& k : cases) EXPECT_EQ(TCurrencyEdit::TextToValue(k.text), k.value) << k.text;
}

TEST_F(CurrencyEditTest, TypedTextBecomesTheValueAndIsFormattedOnExit) {
    Leave();
    edit->SetValue(5);
    changes = 0;
    ASSERT_TRUE(Input::TypeText(edit, "12x34.567"));  // entering selects all: typing replaces it
    EXPECT_EQ(edit->Text(), "1234.567");              // the letter is refused
    // Text and value differ while typing: the third decimal stays in the text until the edit is
    // left.
    EXPECT_DOUBLE_EQ(edit->Value(), 1234.57);         // two decimals
    EXPECT_GT(changes, 0);
    changes = 0;
    Leave();
    EXPECT_EQ(edit->Text(), "1,234.57");
    EXPECT_EQ(changes, 0);  // only the look changed

    // Pasted text is not filtered: what is no number counts as 0.
    Input::Paste(edit, "n/a");
    EXPECT_EQ(edit->Value(), 0);
    Leave();
    // Text that is no number becomes a formatted zero on exit; only an emptied edit stays blank.
    EXPECT_EQ(edit->Text(), "0.00");
}

TEST_F(CurrencyEditTest, FormattedWhileEditingOnlyWhenAsked) {
    edit->SetValue(1234.5);
    edit->SetFocus();
    EXPECT_EQ(edit->Text(), "1234.5");
    Leave();
    edit->SetFormatOnEditing(true);
    edit->SetFocus();
    EXPECT_EQ(edit->Text(), "1,234.50");
    // Entering and leaving rewrote the text several times, but Reformat keeps those changes
    // silent.
    EXPECT_EQ(changes, 1);  // the SetValue only
}

// The first call changes 0.00 to 3.00 and counts once. At two places 3.001 is stored as 3, so the
// text stays the same and nothing fires.
TEST_F(CurrencyEditTest, ChangeFiresForNewValuesOnly) {
    edit->SetValue(3);
    edit->SetValue(3);
    edit->SetValue(3.001);  // rounds to the same shown value
    EXPECT_EQ(changes, 1);
    edit->SetValue(4);
    EXPECT_EQ(changes, 2);
}

TEST_F(CurrencyEditTest, LimitsOfValueAndInput) {
    edit->SetDecimalPlaces(0);
    edit->SetDisplayFormat("#,##0");
    edit->SetMaxLength(3);
    edit->SetMaxValue(999999999999);
    Input::TypeText(edit, "12345");
    // The maximum length stops the typing after three characters, far below the maximum value.
    EXPECT_EQ(edit->Value(), 123);
    Leave();
    Input::TypeText(edit, "-5");  // no minimum: negative values pass (the editors warn about them)
    EXPECT_EQ(edit->Value(), -5);
    Leave();
    Input::TypeText(edit, "1.5");  // no decimal point without decimals
    // The point is refused, but the digits on either side of it are kept.
    EXPECT_EQ(edit->Text(), "15");
    // The 15 already typed is above the new maximum; the limit is tested on the next value set,
    // where 5000 becomes 10.
    edit->SetMaxValue(10);
    edit->SetValue(5000);
    EXPECT_EQ(edit->Value(), 10);
    EXPECT_EQ(edit->Text(), "10");

    Leave();
    edit->SetReadOnly(true);
    // Read-only stops typed input, so the value keeps its 10.
    Input::TypeText(edit, "7");
    EXPECT_EQ(edit->Value(), 10);
}

TEST_F(CurrencyEditTest, KeyPressHandlerSeesKeysFirst) {
    // The edit's own filter accepts a minus, so only this handler can have dropped it: -42 arrives
    // as 42.
    edit->SetOnKeyPress(TKeyPressEvent::From([](TObject*, Char& key) {
        if (key == '-') key = 0;
    }));
    Input::TypeText(edit, "-42");
    EXPECT_EQ(edit->Value(), 42);
}

TEST_F(CurrencyEditTest, EmptiedEditStaysEmptyWithValueZero) {
    edit->SetValue(8);
    edit->Clear();
    EXPECT_EQ(edit->Value(), 0);
    // Entering and leaving both skip an empty text, so neither puts 0.00 back.
    edit->SetFocus();
    Leave();
    EXPECT_EQ(edit->Text(), "");
}

TEST_F(CurrencyEditTest, PublishesWhatResourcesAndTheDialogBaseUse) {
    // ReadOnly, MaxLength and OnChange are not registered for TCurrencyEdit itself; they have to
    // come from the parent class named at registration.
    for (const char* prop : {"ReadOnly", "DisplayFormat", "DecimalPlaces", "FormatOnEditing", "MaxLength",
                             "MaxValue", "Value", "OnChange"})
        EXPECT_TRUE(IsPublishedProp(edit, prop)) << prop;
    Leave();
    SetPropValue(edit, "DisplayFormat", Variant("#,##0.0000"));
    // Set before the value, as in the format test; 2.5 then shows four decimals.
    SetPropValue(edit, "DecimalPlaces", Variant(4));
    SetPropValue(edit, "Value", Variant(2.5));
    EXPECT_EQ(edit->Text(), "2.5000");
}

}  // namespace
