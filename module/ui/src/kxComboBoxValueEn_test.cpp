/*
 * Tests both value combo boxes on a shown form, driving them through their methods and through
 * simulated keys, clicks and pastes. Each fixture builds one box and counts its change events, so
 * the tests check not only which item is selected but also how often the owner is told. The
 * fixture for the dataset box can also install a query handler that logs each request, which shows
 * when a lookup goes to the owner and when it stays local.
 */
#include "ui/kxComboBoxValueEn.h"

#include <gtest/gtest.h>

#include "vcl/Forms.h"
#include "vcl/Input.h"
#include "vcl/TypeInfo.h"

namespace {

// Records with a code and a name: code 0001.. and name "名称i".
RecordsetPtr Codes(int count, const String& prefix = "") {
    RecordsetPtr rs = Recordset::Create({{"vc_code", ColumnType::WString}, {"vc_name", ColumnType::WString}});
    for (int i = 1; i <= count; ++i) {
        rs->AddRow();
        String code = std::to_string(i);
        // Pads to four digits, so 7 becomes "0007". The min keeps the unsigned subtraction from
        // wrapping for longer numbers.
        code = String(4 - std::min<std::size_t>(4, code.size()), '0') + code;
        rs->SetText(0, prefix + code);
        rs->SetText(1, "名称" + std::to_string(i));
    }
    if (count > 0) rs->MoveFirst();
    return rs;
}

// Three items with the values "1", "" and "3"; the gap in the middle exercises the fallback to the
// item's text. The change handler is attached after filling, so the setup is not counted.
class ValueWTest : public ::testing::Test {
  protected:
    void SetUp() override {
        form.reset(new TForm(nullptr));
        box = new TkxComboBoxValueW(form.get());
        box->SetParent(form.get());
        box->Items()->Add("Alpha");
        box->Items()->Add("Beta");
        box->Items()->Add("Gamma");
        TStringList values;
        values.Add("1");
        values.Add("");
        values.Add("3");
        box->SetValues(values);
        box->SetOnChange(TNotifyEvent::From([this](TObject*) { ++changes; }));
        form->Show();
    }
    ComponentPtr<TForm> form;
    // Owned by the form, so it must not be deleted separately.
    TkxComboBoxValueW* box = nullptr;
    int changes = 0;
};

TEST_F(ValueWTest, ItemWithoutValueStandsForItsText) {
    EXPECT_EQ(box->GetItemValue(0), "1");
    EXPECT_EQ(box->GetItemValue(1), "Beta");
    // Index 3 lies past both lists, so there is neither a value nor a text to fall back on.
    EXPECT_EQ(box->GetItemValue(3), "");
    box->SetValue("Beta");
    EXPECT_EQ(box->ItemIndex(), 1);
    EXPECT_EQ(changes, 1);
    // The selected item has an empty value entry: the current value is empty, not its text.
    EXPECT_EQ(box->Value(), "");
    box->SetValue("3");
    EXPECT_EQ(box->ItemIndex(), 2);
    EXPECT_EQ(changes, 2);
    box->SetValue("3");  // already there: no event
    EXPECT_EQ(changes, 2);
    box->SetValue("nobody");
    // Clearing the selection moves the index from 1-based picks to none, which is why the count
    // rises once more.
    EXPECT_EQ(box->ItemIndex(), -1);
    EXPECT_EQ(changes, 3);
    box->SetValue("nobody");  // nothing selected before: no event
    EXPECT_EQ(changes, 3);
}

TEST_F(ValueWTest, EditableStyleReadsTheValueOfTheTypedText) {
    struct Case {
        const char* text;
        int itemIndex;
        const char* value;
    };
    const Case cases[] = {
        {"gamma", -1, "3"},   // case does not count
        {"", 0, ""},          // empty text selects nothing whatever the index
        {"Alphabet", 0, ""},  // text differs from the indexed item and matches none
        {"Alpha", 0, "1"},
    };
    for (const Case& c : cases) {
        // Index and text are deliberately set out of step. The text comes second because selecting
        // an item can replace it.
        box->SetItemIndex(c.itemIndex);
        box->SetText(c.text);
        EXPECT_EQ(box->Value(), c.value) << c.text;
    }
    box->SetStyle(csDropDownList);
    // Without an edit part the index alone decides.
    box->SetItemIndex(2);
    EXPECT_EQ(box->Value(), "3");
}

// Gamma carries "3" at first. After the replacement that value sits at index 0, so the selection
// moves to Alpha. In the last step only "7" is left and the other items stand for their texts, so
// nothing carries "3" and the selection is cleared.
TEST_F(ValueWTest, ReplacingValuesKeepsTheSelectedValue) {
    box->SetValue("3");
    TStringList values;
    values.Add("3");
    values.Add("1");
    values.Add("2");
    box->SetValues(values);
    EXPECT_EQ(box->ItemIndex(), 0);
    EXPECT_EQ(box->Value(), "3");
    values.Clear();
    values.Add("7");
    box->SetValues(values);
    EXPECT_EQ(box->ItemIndex(), -1);
}

TEST_F(ValueWTest, UserPickFiresChangeOnceAndClearEmptiesValues) {
    box->SetStyle(csDropDownList);
    ASSERT_TRUE(Input::ChooseItem(box, 2));
    // The pick raises the event in the change step; the selection by value that follows finds the
    // item already selected and stays silent.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(box->Value(), "3");
    box->Clear();
    EXPECT_EQ(box->Items()->Count(), 0);
    EXPECT_EQ(box->Values()->Count(), 0);
    EXPECT_EQ(box->Value(), "");
}

TEST_F(ValueWTest, ReadOnlyKeepsTheListClosedAndTheTextButCopies) {
    box->SetItemIndex(1);
    box->SetReadOnly(true);
    box->SetFocus();
    // Each of these keys would open the list or move the selection in a writable box.
    Input::KeyDown(VK_F4);
    Input::KeyDown(VK_DOWN, ssAlt);
    Input::KeyDown(VK_DOWN);
    Input::Click(box, 0, box->Width() - 2, 2);  // on the drop-down button
    EXPECT_FALSE(box->DroppedDown());
    EXPECT_EQ(box->ItemIndex(), 1);
    Input::TypeText(box, "x");
    Input::Paste(box, "pasted");
    EXPECT_FALSE(Input::ChooseItem(box, 0));
    EXPECT_EQ(box->Text(), "Beta");
    // Selecting by index before the box became read-only raised no event either, so the count is
    // still zero.
    EXPECT_EQ(changes, 0);
    box->SelectAll();
    Input::KeyDown('C', ssCtrl);
    EXPECT_EQ(Clipboard()->AsText(), "Beta");

    // Made read-only as a list, then editable: the edit part is guarded too.
    box->SetReadOnly(false);
    box->SetStyle(csDropDownList);
    box->SetReadOnly(true);
    // The switch to an editable style has to lock the edit part, or the Delete key below would
    // remove a character.
    box->SetStyle(csDropDown);
    box->SetSelStart(0);
    Input::KeyDown(VK_DELETE);
    EXPECT_EQ(box->Text(), "Beta");

    box->SetReadOnly(false);
    Input::KeyDown(VK_F4);
    EXPECT_TRUE(box->DroppedDown());
}

TEST_F(ValueWTest, AutoWidthWidensTheListToItsLongestItem) {
    box->Items()->Add("一个很长很长很长很长很长很长很长的名称");
    // Has to be set before the list opens, because the width is worked out at that moment.
    box->SetDropDownAutoWidth(true);
    box->SetDroppedDown(true);
    EXPECT_EQ(box->DropDownWidth(), box->ItemTextWidth(3) + 10);
    EXPECT_GT(box->DropDownWidth(), box->Width());
}

// Holds a dataset box showing code and name. The empty entry between the two display fields checks
// that unnamed fields are skipped in filters and item texts.
class ValueEnTest : public ::testing::Test {
  protected:
    void SetUp() override {
        form.reset(new TForm(nullptr));
        box = new TkxComboBoxValueEn(form.get());
        box->SetParent(form.get());
        box->SetKeyField("vc_code");
        box->DisplayFields()->Add("vc_code");
        box->DisplayFields()->Add("");
        box->DisplayFields()->Add("vc_name");
        box->SetOnChange(TNotifyEvent::From([this](TObject*) { ++changes; }));
        form->Show();
    }
    // Logs each request as "v:" for a lookup by value or "t:" for typed text. The answer is the
    // same whatever was asked, so list contents in these tests do not depend on the text. Each
    // answer is a clone, which leaves the source records for the next one.
    void QueryWith(RecordsetPtr rs) {
        box->SetOnQuery(TkxQueryEvent::From([this, rs](const String& text, bool byValue, RecordsetPtr& out) {
            queries.push_back((byValue ? "v:" : "t:") + text);
            out = rs->Clone();
        }));
    }
    ComponentPtr<TForm> form;
    TkxComboBoxValueEn* box = nullptr;
    std::vector<String> queries;
    int changes = 0;
};

TEST_F(ValueEnTest, DefaultsAndPublishedProperties) {
    EXPECT_TRUE(box->ConnecttDBQuery());
    EXPECT_EQ(box->ViewRecordCount(), 100);
    EXPECT_EQ(box->DropDownCount(), 16);
    EXPECT_EQ(box->Text(), "");
    EXPECT_TRUE(IsPublishedProp(box, "ConnecttDBQuery"));
    EXPECT_TRUE(IsPublishedProp(box, "ViewRecordCount"));
    EXPECT_TRUE(IsPublishedProp(box, "DropDownAutoWidth"));
    EXPECT_TRUE(IsPublishedProp(box, "ReadOnly"));
    // The key field is not published, so owners set it in code.
    EXPECT_FALSE(IsPublishedProp(box, "KeyField"));
}

TEST_F(ValueEnTest, LocalFilterDoublesQuotesAndIsReadAsData) {
    box->SetConnecttDBQuery(false);
    EXPECT_EQ(box->BuildFilter("01"), "(vc_code like '%01%') or (vc_name like '%01%')");
    EXPECT_EQ(box->BuildFilter("a'b"), "(vc_code like '%a''b%') or (vc_name like '%a''b%')");
    EXPECT_EQ(box->BuildFilter(""), "");

    // A quote and a would-be clause in the text stay inside the pattern.
    RecordsetPtr rs = Codes(3);
    rs->AddRow();
    rs->SetText(0, "x' or vc_code like '%");
    rs->SetText(1, "引号");
    box->DataSet()->SetRecordset(rs);
    ASSERT_TRUE(box->Search("x' or vc_code like '"));
    ASSERT_EQ(box->Items()->Count(), 1);
    EXPECT_EQ(box->Items()->Strings(0), "x' or vc_code like '% 引号");
    // Wildcards typed into the text match themselves, wherever they stand.
    EXPECT_EQ(box->BuildFilter("5%*"), "(vc_code like '%5[%][*]%') or (vc_name like '%5[%][*]%')");
    // Only the added row contains a percent sign. Taken as a wildcard it would match all four
    // rows.
    for (const char* typed : {"%", "'%"}) {
        ASSERT_TRUE(box->Search(typed)) << typed;
        ASSERT_EQ(box->Items()->Count(), 1) << typed;
        EXPECT_EQ(box->Items()->Strings(0), "x' or vc_code like '% 引号");
    }
    box->Search("*");  // no row holds a star
    EXPECT_EQ(box->Items()->Count(), 0);
}

TEST_F(ValueEnTest, LocalSearchFiltersAndCapsTheListAtViewRecordCount) {
    box->SetConnecttDBQuery(false);
    box->DataSet()->SetRecordset(Codes(250));
    ASSERT_TRUE(box->Search("01"));
    // 0001, 0010..0019, 0101, 0201 and names 名称1xx... : every shown one contains the text.
    ASSERT_GT(box->Items()->Count(), 0);
    for (int i = 0; i < box->Items()->Count(); ++i)
        EXPECT_NE(box->Items()->Strings(i).find("01"), String::npos) << box->Items()->Strings(i);
    EXPECT_EQ(box->Values()->Strings(0), "0001");
    EXPECT_EQ(box->Items()->Strings(0), "0001 名称1");

    ASSERT_TRUE(box->Search(""));
    EXPECT_EQ(box->DataSet()->Filter(), "");
    // 250 records match the empty text but the default cap is 100, so the last value shown, at
    // index 99, is "0100".
    EXPECT_EQ(box->Items()->Count(), 100);
    EXPECT_EQ(box->Values()->Count(), 100);
    EXPECT_EQ(box->Values()->Strings(99), "0100");

    box->SetViewRecordCount(300);
    box->Search("");
    // A cap of 300 exceeds the 250 records, so all of them are listed.
    EXPECT_EQ(box->Items()->Count(), 250);
}

TEST_F(ValueEnTest, LocalSelectByValueWaitsForTheOwnersGate) {
    box->SetConnecttDBQuery(false);
    box->DataSet()->SetRecordset(Codes(5));
    box->Search("");
    box->SetValue("0003");
    // The record is in the list, but localLookup_ is still 0, so the call returns before
    // selecting. Once it is 1, the same call reaches index 2.
    EXPECT_EQ(box->ItemIndex(), -1);
    box->SetLocalLookup(1);
    box->SetValue("0003");
    EXPECT_EQ(box->ItemIndex(), 2);
    EXPECT_EQ(changes, 1);
}

TEST_F(ValueEnTest, QuerySelectByValueAsksTheOwnerAndPutsTheRecordOnTop) {
    QueryWith(Codes(3, "K"));
    box->SetValue("K0002");
    ASSERT_EQ(queries, (std::vector<String>{"v:K0002"}));
    // The answer held three records, but a lookup by value adds only the one asked for.
    ASSERT_EQ(box->Items()->Count(), 1);
    EXPECT_EQ(box->Items()->Strings(0), "K0002 名称2");
    EXPECT_EQ(box->ItemIndex(), 0);
    EXPECT_EQ(box->Value(), "K0002");
    EXPECT_EQ(changes, 1);
    // A press on the control only opens the list: no lookup.
    Input::Click(box, 0, box->Width() - 2, 2);
    EXPECT_TRUE(box->DroppedDown());
    EXPECT_EQ(queries.size(), 1u);
    box->SetDroppedDown(false);
    // Already listed (without regard to case): not inserted again.
    box->SetValue("K0002");
    EXPECT_EQ(box->Items()->Count(), 1);
    // Unknown and empty values change nothing.
    box->SetValue("K0009");
    box->SetValue("");
    EXPECT_EQ(box->ItemIndex(), 0);
    // The lookups so far are K0002 twice and K0009 once. The empty value returns before asking the
    // owner.
    EXPECT_EQ(queries.size(), 3u);
}

TEST_F(ValueEnTest, TypingQueriesFillsHighlightsAndKeepsTheText) {
    QueryWith(Codes(3, "A"));
    Input::TypeText(box, "A0");
    // Every typed character asks the owner once, with the whole text so far.
    EXPECT_EQ(queries, (std::vector<String>{"t:A", "t:A0"}));
    EXPECT_EQ(box->Text(), "A0");
    EXPECT_EQ(box->SelStart(), 2);
    EXPECT_TRUE(box->DroppedDown());
    // With owner queries no local filter is applied, so all three records of the answer are
    // listed.
    EXPECT_EQ(box->Items()->Count(), 3);
    EXPECT_EQ(box->ItemIndex(), 0);

    // A quote is swallowed; the search still runs on the text as it is.
    Input::KeyPress(U'\'');
    Input::KeyPress(U'"');
    EXPECT_EQ(box->Text(), "A0");
    // Two requests came from typing and two from the swallowed quotes.
    EXPECT_EQ(queries.size(), 4u);
    EXPECT_EQ(queries.back(), "t:A0");

    // Enter takes the highlighted item's text and value.
    Input::KeyDown(VK_RETURN);
    EXPECT_EQ(box->Text(), "A0001 名称1");
    EXPECT_EQ(box->Value(), "A0001");
    EXPECT_FALSE(box->DroppedDown());
}

TEST_F(ValueEnTest, BackspaceDeletesTheSelectionOrTheCharacterBeforeTheCaret) {
    box->SetConnecttDBQuery(false);
    box->DataSet()->SetRecordset(Codes(20));
    Input::TypeText(box, "0012");
    // Only code 0012 contains the text; the name of that record ends in "12" alone.
    EXPECT_EQ(box->Items()->Count(), 1);
    box->SetSelStart(2);
    Input::Key(VK_BACK);
    // With the caret at 2, the second zero is removed and the caret steps back to 1. Selecting two
    // characters from there and deleting them leaves "0".
    EXPECT_EQ(box->Text(), "012");
    EXPECT_EQ(box->SelStart(), 1);
    box->SetSelStart(1);
    box->SetSelLength(2);
    Input::Key(VK_BACK);
    EXPECT_EQ(box->Text(), "0");
    EXPECT_EQ(box->SelStart(), 1);
    box->SetSelStart(0);
    Input::Key(VK_BACK);  // nothing before the caret
    EXPECT_EQ(box->Text(), "0");
    // Backspace searches even when it deletes nothing, and all codes from 0001 to 0020 contain a
    // zero.
    EXPECT_EQ(box->Items()->Count(), 20);
}

TEST_F(ValueEnTest, DropDownAfterAnEmptySearchResultReloadsEverything) {
    box->SetConnecttDBQuery(false);
    box->DataSet()->SetRecordset(Codes(4));
    Input::TypeText(box, "zz");
    EXPECT_EQ(box->Items()->Count(), 0);
    // Typing already opened the list, so it has to be closed before the next opening can reload
    // it.
    box->SetDroppedDown(false);
    box->SetDroppedDown(true);
    EXPECT_EQ(box->Items()->Count(), 4);
}

TEST_F(ValueEnTest, PasteSearchesOnThePastedText) {
    QueryWith(Codes(2, "P"));
    Input::Paste(box, "P00");
    // The whole pasted text is asked for at once, not character by character.
    EXPECT_EQ(queries.back(), "t:P00");
    EXPECT_EQ(box->Text(), "P00");
    EXPECT_EQ(box->SelStart(), 3);
    EXPECT_EQ(box->Items()->Count(), 2);
    EXPECT_TRUE(box->DroppedDown());
}

}  // namespace
