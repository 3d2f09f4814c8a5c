/*
 * Tests the account-set picker against an in-memory host that can count its reads and be told to
 * fail. The fixture lists four sets under one book type, one of them not usable, and one set under
 * another type. Tests select by code or by simulated picks, then compare codes, common rights,
 * shown text, change events and read counts. Many steps build on the selection left by the step
 * before, so their order matters.
 */
#include "kx/ComboBook.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "vcl/Forms.h"
#include "vcl/Input.h"
#include "vcl/SnapshotText.h"
#include "vcl/TypeInfo.h"

namespace {

// The form owns the picker, so book is a plain pointer and is not deleted here. Members are
// destroyed in reverse order: the form goes first, then the scope, and the host they use goes
// last.
class ComboBookTest : public ::testing::Test {
  protected:
    void SetUp() override {
        host.AddBook("分级基金", "1", "甲", hgEdit | hgDelete | hgVerify);
        host.AddBook("分级基金", "2", "乙", hgEdit);
        host.AddBook("分级基金", "3", "丙", hgNone);  // listed, but the operator may not use it
        host.AddBook("分级基金", "012", "丁", hgVerify);
        host.AddBook("其他", "9", "X", hgEdit);
        form.reset(new TForm(nullptr));
        book = new TkxComboBook(form.get());
        book->SetParent(form.get());
        // This causes the one read that later tests count from. The change handler is attached
        // afterwards, so the counter starts at zero.
        book->SetBookType("分级基金");
        book->SetOnChange(TNotifyEvent::From([this](TObject*) { ++changes; }));
        form->Show();
    }
    TStaticHostData host;
    THostDataScope scope{&host};
    ComponentPtr<TForm> form;
    TkxComboBook* book = nullptr;
    int changes = 0;
};

TEST_F(ComboBookTest, SingleSelectionCodeText) {
    struct Case {
        const char* select;
        const char* code;
        int grant;
    } cases[] = {
        {"2", "2", hgEdit},   {"012", "012", hgVerify},
        {"3", "", 0},                         // not permitted: nothing selected
        {"1", "1", 7},        {"99", "", 0},  // unknown: nothing selected
        {"2,1", "2", hgEdit}, {"", "", 0},
    };
    // The selection carries over between cases, so the unknown and unusable codes also show that
    // the previous selection is cleared.
    for (const Case& k : cases) {
        book->SelectByCode(k.select);
        EXPECT_EQ(book->SelectedCode(), k.code) << k.select;
        EXPECT_EQ(book->Grant(), k.grant) << k.select;
    }
    book->SelectByCode("012");
    EXPECT_EQ(book->Text(), "012 丁");
}

TEST_F(ComboBookTest, MultipleSelectionInListOrderWithTheCommonRights) {
    book->SetMultiSelect(true);
    book->SelectByCode("012, 1,3,99");
    // Codes come back in list order, not in the order they were given, and without 3 (not usable)
    // and 99 (not listed).
    EXPECT_EQ(book->SelectedCode(), "1,012");
    EXPECT_EQ(book->Grant(), hgVerify);  // 7 and 4
    EXPECT_EQ(book->Text(), "甲,丁");
    ASSERT_TRUE(Input::ChooseItem(book, 1));  // toggles 乙 on
    EXPECT_EQ(book->SelectedCode(), "1,2,012");
    // The three sets share no right: 7, 1 and 4 and-ed give 0.
    EXPECT_EQ(book->Grant(), 0);
    EXPECT_FALSE(Input::ChooseItem(book, 2));  // 丙 cannot be picked
    book->SetMultiSelect(false);               // the first selected stays
    EXPECT_EQ(book->SelectedCode(), "1");
}

TEST_F(ComboBookTest, SelectAllEntryTogglesEveryUsableAccountSet) {
    book->SetMultiSelect(true);
    book->SetShowAllSelect(true);
    // Four account sets plus the "(全部)" entry, which moves each set down by one item.
    ASSERT_EQ(book->Items()->Count(), 5);
    Input::ChooseItem(book, 0);
    EXPECT_EQ(book->SelectedCode(), "1,2,012");
    Input::ChooseItem(book, 0);
    EXPECT_EQ(book->SelectedCode(), "");
    Input::ChooseItem(book, 2);  // item 2 is the second account set
    EXPECT_EQ(book->SelectedCode(), "2");
    // One event for each of the three picks: all on, all off, one on. Selecting several sets at
    // once still counts as one change.
    EXPECT_EQ(changes, 3);
}

TEST_F(ComboBookTest, RightsPerAccountSet) {
    struct Case {
        const char* code;
        int grant;
    } cases[] = {{"1", 7}, {"2", 1}, {"3", 0}, {"012", 4}, {"99", 0}, {"9", 0} /* other book type */};
    for (const Case& k : cases) EXPECT_EQ(book->GetBookGrant(k.code), k.grant) << k.code;
    // No set has the code "12", so this is found by comparing numbers: "012" parses to 12.
    EXPECT_EQ(book->GetBookGrant(12), hgVerify);  // the record's code as an integer
    EXPECT_EQ(book->GetBookGrant(1), 7);
    EXPECT_EQ(book->GetBookGrant(4), 0);
}

// The use right alone (no edit, delete or verify) still lets the operator pick the account set and
// look at its records.
TEST_F(ComboBookTest, UseRightAloneSelectsWithNoFurtherRights) {
    // A grant of 0 is not the same as hgNone: this set is usable, it just carries no further
    // right.
    host.AddBook("分级基金", "4", "戊", 0);
    // The picker has already read its list, so a set added to the host appears only after a
    // reload.
    book->Reload();
    book->SelectByCode("4");
    EXPECT_EQ(book->SelectedCode(), "4");
    EXPECT_EQ(book->Text(), "4 戊");
    EXPECT_EQ(book->Grant(), 0);
    EXPECT_EQ(book->GetBookGrant("4"), 0);
    book->SelectByCode("");
    // Without the "(全部)" entry, item 4 is the fifth set of this book type; the set of the other
    // type takes no place.
    ASSERT_TRUE(Input::ChooseItem(book, 4));  // picked from the list as the user does
    EXPECT_EQ(book->SelectedCode(), "4");
    book->SetMultiSelect(true);
    book->SelectByCode("1,3,4");
    EXPECT_EQ(book->SelectedCode(), "1,4");
    EXPECT_EQ(book->Grant(), 0);  // 7 and-ed with the use right alone
}

TEST_F(ComboBookTest, ChangeFiresWhenTheSelectionChanges) {
    book->SelectByCode("1");
    book->SelectByCode("1");
    book->SelectByCode("3");  // clears
    book->SelectByCode("3");
    // Two of the four calls change something: the first selects 1 and the third clears it. The
    // repeats leave the flags as they were.
    EXPECT_EQ(changes, 2);
    Input::ChooseItem(book, 1);
    EXPECT_EQ(changes, 3);
    EXPECT_FALSE(Input::ChooseItem(book, 2));
    EXPECT_EQ(book->SelectedCode(), "2");
    book->SetReadOnly(true);
    EXPECT_FALSE(Input::ChooseItem(book, 0));
    EXPECT_EQ(book->SelectedCode(), "2");
}

TEST_F(ComboBookTest, ReadsOncePerBookTypeAndKeepsCodesStillListed) {
    book->SelectByCode("2");
    book->SelectedCode();
    EXPECT_EQ(host.Reads(), 1);
    host.AddBook("其他", "2", "乙2", hgDelete);
    book->SetBookType("其他");
    // Each switch of the book type costs one read: the second read is here, and the three later
    // switches bring the total to 5. Selecting by code costs none.
    EXPECT_EQ(host.Reads(), 2);
    EXPECT_EQ(book->SelectedCode(), "2");
    EXPECT_EQ(book->Grant(), hgDelete);
    EXPECT_EQ(book->Items()->Count(), 2);
    book->SetBookType("分级基金");
    book->SetBookType("其他");
    book->SelectByCode("9");
    // The code 9 is dropped when the list of this type is loaded, so the selection ends up empty.
    book->SetBookType("分级基金");  // 9 is not listed there
    EXPECT_EQ(book->SelectedCode(), "");
    EXPECT_EQ(host.Reads(), 5);
}

TEST_F(ComboBookTest, ResourceLoadingReadsOnceAfterwards) {
    auto* loaded = new TkxComboBook(form.get());
    const int before = host.Reads();
    loaded->SetLoading(true);
    loaded->SetBookType("其他");
    // While loading, both setters store their value without reading. One read with the final
    // values follows when loading ends.
    loaded->SetEntryID(1);
    EXPECT_EQ(host.Reads(), before);
    loaded->SetLoading(false);
    EXPECT_EQ(host.Reads(), before + 1);
    EXPECT_EQ(loaded->Books().size(), 1u);
}

TEST_F(ComboBookTest, FailedReadIsReportedAndKeepsTheList) {
    host.SetFailure("账套服务不可用");
    book->SetBookType("其他");  // the read fails quietly here, and is reported at the next use
    EXPECT_THROW(
        {
            try {
                book->SelectedCode();
            } catch (const EHostDataError& e) {
                EXPECT_STREQ(e.what(), "账套服务不可用");
                // Rethrown so that the outer check still sees the exception after its message was
                // compared.
                throw;
            }
        },
        EHostDataError);
    host.SetFailure("");
    // The list is still marked unread after the failure, so this call reads it again before it
    // looks for the code.
    book->SelectByCode("9");
    host.SetFailure("again");
    // The read fails before anything is replaced, so the selection and the list checked below are
    // those of the last good read.
    EXPECT_THROW(book->Reload(), EHostDataError);
    EXPECT_EQ(book->SelectedCode(), "9");
    EXPECT_EQ(book->Books().size(), 1u);
}

TEST_F(ComboBookTest, SnapshotAndPublishedProperties) {
    for (const char* prop :
         {"BookType", "EntryID", "MultiSelect", "ShowAllSelect", "ShowEditButton", "ReadOnly"})
        EXPECT_TRUE(IsPublishedProp(book, prop)) << prop;
    book->SelectByCode("2");
    SnapshotMembers members;
    book->DescribeSnapshot(members);
    nlohmann::json out = members.Json();
    ASSERT_EQ(out.at("book").at("books").size(), 4u);
    // Books are listed in host order, so position 1 is the set with code 2.
    EXPECT_EQ(out["book"]["books"][1]["selected"], true);
    EXPECT_EQ(out["book"]["selectedCode"], "2");
}

TEST_F(ComboBookTest, SnapshotChecksEachItemOfASeveralBooksPicker) {
    // The list shows "(全部)" and each book with its check, in the items' order; "(全部)" is checked
    // while every book the operator may use is (丙 is listed but not usable).
    book->SetMultiSelect(true);
    book->SetShowAllSelect(true);
    auto checks = [&] {
        SnapshotMembers members;
        book->DescribeSnapshot(members);
        const nlohmann::json json = members.Json();
        std::vector<bool> out;
        for (const auto& item : json.at("checkItems")) out.push_back(item.at("checked"));
        return out;
    };
    ASSERT_EQ(book->Items()->Count(), 5);
    // The first flag is the "(全部)" entry and the fourth is 丙, which stays unchecked throughout.
    // Unchecking the first set also unchecks "(全部)"; picking it again restores both, so the last
    // pick finds everything checked and clears it.
    struct Step {
        int pick;
        std::vector<bool> checked;
    } steps[] = {{0, {true, true, true, false, true}},
                 {1, {false, false, true, false, true}},
                 {1, {true, true, true, false, true}},
                 {0, {false, false, false, false, false}}};
    for (const Step& k : steps) {
        Input::ChooseItem(book, k.pick);
        EXPECT_EQ(checks(), k.checked) << k.pick;
    }
    book->SetMultiSelect(false);
    SnapshotMembers single;
    book->DescribeSnapshot(single);
    EXPECT_FALSE(single.Json().contains("checkItems"));
}

}  // namespace
