/*
 * Lets an operator pick one or several account sets from a list that the host supplies for a book
 * type and entry. The selection is a flag per book in selected_, at the same position as in
 * books_; the items and the shown text are derived from it. A new book type or entry marks the
 * list unread and saves the selected codes, which Load restores where the new list still has them.
 * Getters go through EnsureLoaded, so a read that failed quietly in a setter is tried again there
 * and may throw. Choices by code and by item both end in SetSelection, which updates the text and
 * fires the change.
 */
#include "kx/ComboBook.h"
#include "vcl/SnapshotText.h"

#include <nlohmann/json.hpp>

#include "base/Numbers.h"
#include "base/StrUtils.h"
#include "kx/ComboBoxValue.h"

namespace {

std::vector<String> SplitCodes(const String& text) {
    std::vector<String> out;
    std::size_t start = 0;
    // The bound is inclusive so that the piece after the last comma is visited too. It may be
    // empty: "1," gives "1" and a blank piece, which is dropped, as are blanks around a code.
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == String::npos) comma = text.size();
        String code = Trim(text.substr(start, comma - start));
        if (!code.empty()) out.push_back(std::move(code));
        start = comma + 1;
    }
    return out;
}

// The rights a caller may test bit by bit: none on an account set the operator may not use.
int RightsOf(const TBookInfo& b) {
    return b.Usable() ? b.Grant : 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// TkxCustomComboBox

TkxCustomComboBox::TkxCustomComboBox(TComponent* owner) : TCustomComboBox(owner) {
    RegisterKxControlClasses();
    SetStyle(csDropDownList);
    SetDropDownCount(16);
}

void TkxCustomComboBox::KeyDown(Word& key, TShiftState shift) {
    // The selection is a set of codes, not an item index: arrows do not move it.
    TWinControl::KeyDown(key, shift);
    // A handler may have zeroed the key to consume it, so this test has to follow the inherited
    // call.
    if (key == 0 || readOnly_) return;
    if ((key == VK_DOWN && (shift & ssAlt)) || key == VK_F4) SetDroppedDown(!DroppedDown());
    if (key == VK_ESCAPE && DroppedDown()) SetDroppedDown(false);
}

void TkxCustomComboBox::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    // Going straight to TControl passes over the combo box's own mouse handling while the box is
    // read-only.
    if (readOnly_) {
        TControl::MouseDown(button, shift, x, y);
        return;
    }
    TCustomComboBox::MouseDown(button, shift, x, y);
}

// ---------------------------------------------------------------------------------------------------
// TkxComboBook

TkxComboBook::TkxComboBook(TComponent* owner) : TkxCustomComboBox(owner) {}

void TkxComboBook::SetBookType(const String& v) {
    if (v == bookType_) return;
    // Codes are taken only from a list that was read. After a failed read keepCodes_ still holds
    // the codes of the last good list, and they must survive another switch.
    if (loaded_) keepCodes_ = SelectedCodes();
    bookType_ = v;
    loaded_ = false;
    TryLoad();
}

void TkxComboBook::SetEntryID(int v) {
    if (v == entryId_) return;
    if (loaded_) keepCodes_ = SelectedCodes();
    entryId_ = v;
    loaded_ = false;
    TryLoad();
}

void TkxComboBook::TryLoad() {
    if (IsLoading()) return;  // Loaded() reads once every property is in
    try {
        Reload();
    } catch (const EHostDataError&) {
        // Still unread: the next use reads again and reports the failure to its caller.
    }
}

void TkxComboBook::Loaded() {
    TkxCustomComboBox::Loaded();
    if (!loaded_) TryLoad();
}

void TkxComboBook::SetMultiSelect(bool v) {
    // Flags are edited in place here, without Change(), so dropping the extra selections fires no
    // event. The items are rebuilt only if loaded; otherwise Load does it later.
    if (v == multiSelect_) return;
    multiSelect_ = v;
    if (!v) {
        // One selection at most: the first in list order stays.
        bool seen = false;
        for (std::size_t i = 0; i < selected_.size(); ++i) {
            if (selected_[i] && seen) selected_[i] = false;
            seen = seen || selected_[i];
        }
    }
    if (loaded_) {
        RebuildItems();
        ShowSelection();
    }
}

void TkxComboBook::SetShowAllSelect(bool v) {
    if (v == showAllSelect_) return;
    showAllSelect_ = v;
    if (loaded_) {
        RebuildItems();
        ShowSelection();
    }
}

void TkxComboBook::EnsureLoaded() const {
    // Const getters read the list on first use, so a getter that calls this can throw
    // EHostDataError.
    if (!loaded_) const_cast<TkxComboBook*>(this)->Reload();
}

const std::vector<TBookInfo>& TkxComboBook::Books() const {
    EnsureLoaded();
    return books_;
}

void TkxComboBook::Reload() {
    std::vector<String> keep = loaded_ ? SelectedCodes() : keepCodes_;
    // The host fills a local list, so a failed read throws before the old books, selection and
    // loaded_ are touched. Without a host the list becomes empty and counts as read.
    std::vector<TBookInfo> books;
    if (IHostData* host = HostData()) {
        String error;
        if (!host->GetBooks(bookType_, entryId_, books, error))
            throw EHostDataError(error.empty() ? "读取账套列表失败" : error);
    }
    Load(std::move(books), keep);
}

void TkxComboBook::Load(std::vector<TBookInfo> books, const std::vector<String>& keep) {
    books_ = std::move(books);
    byCode_.clear();
    // The map holds positions in books_, so it has to be rebuilt whenever books_ is replaced.
    for (std::size_t i = 0; i < books_.size(); ++i) byCode_.emplace(books_[i].Code, static_cast<int>(i));
    selected_.assign(books_.size(), false);
    for (const String& code : keep) {
        int i = FindBook(code);
        // A kept code that is gone from the list, or no longer usable, silently loses its
        // selection. In single mode the first code that passes wins.
        if (i < 0 || !books_[static_cast<std::size_t>(i)].Usable()) continue;
        selected_[static_cast<std::size_t>(i)] = true;
        if (!multiSelect_) break;
    }
    keepCodes_.clear();
    loaded_ = true;
    RebuildItems();
    ShowSelection();
}

int TkxComboBook::FindBook(const String& code) const {
    auto it = byCode_.find(code);
    return it == byCode_.end() ? -1 : it->second;
}

// Callers follow this with ShowSelection, because item positions may have shifted: book i sits at
// item i + ItemOffset().
void TkxComboBook::RebuildItems() {
    TStringList items;
    if (ItemOffset() > 0) items.Add("(全部)");
    for (const TBookInfo& b : books_) items.Add(b.Name.empty() ? b.Code : b.Code + " " + b.Name);
    Items()->Assign(items);
}

void TkxComboBook::ShowSelection() {
    if (!multiSelect_) {
        int index = -1;
        for (std::size_t i = 0; i < selected_.size(); ++i)
            if (selected_[i]) index = static_cast<int>(i) + ItemOffset();
        SetItemIndex(index);
        return;
    }
    // The index is cleared before the text is written, as clearing it can blank the text.
    SetItemIndex(-1);
    String shown;
    for (std::size_t i = 0; i < selected_.size(); ++i) {
        if (!selected_[i]) continue;
        if (!shown.empty()) shown += ',';
        shown += books_[i].Name.empty() ? books_[i].Code : books_[i].Name;
    }
    // The box shows the selected names, which are no single item's text.
    TControl::SetText(shown);
}

bool TkxComboBook::IsSelected(int book) const {
    EnsureLoaded();
    return book >= 0 && book < static_cast<int>(selected_.size()) &&
           selected_[static_cast<std::size_t>(book)];
}

// Reads nothing from the host, so the setters, Reload and the snapshot can call it on a list that
// is marked unread. The result is in list order, whatever order the books were picked in.
std::vector<String> TkxComboBook::SelectedCodes() const {
    std::vector<String> out;
    for (std::size_t i = 0; i < selected_.size(); ++i)
        if (selected_[i] && books_[i].Usable()) out.push_back(books_[i].Code);
    return out;
}

String TkxComboBook::SelectedCode() const {
    EnsureLoaded();
    String out;
    for (const String& code : SelectedCodes()) {
        if (!out.empty()) out += ',';
        out += code;
    }
    return out;
}

void TkxComboBook::SetSelection(std::vector<bool> selected) {
    // An unchanged selection neither redraws nor fires. Otherwise the text is updated first, so
    // that a change handler already sees the new state.
    if (selected == selected_) return;
    selected_ = std::move(selected);
    ShowSelection();
    Change();
}

void TkxComboBook::SelectByCode(const String& codes) {
    EnsureLoaded();
    std::vector<bool> selected(books_.size(), false);
    for (const String& code : SplitCodes(codes)) {
        int i = FindBook(code);
        // Unknown and unusable codes are skipped without ending the search, so in single mode
        // "99,2" selects 2, while "2,1" selects 2 and stops there.
        if (i < 0 || !books_[static_cast<std::size_t>(i)].Usable()) continue;
        selected[static_cast<std::size_t>(i)] = true;
        if (!multiSelect_) break;
    }
    SetSelection(std::move(selected));
}

int TkxComboBook::Grant() const {
    EnsureLoaded();
    // Starting from all bits set, each selected book removes the rights it lacks: 7 and 4 leave 4.
    // A mask still at -1 means that nothing was selected, which counts as no rights.
    int mask = -1;
    for (std::size_t i = 0; i < selected_.size(); ++i)
        if (selected_[i]) mask &= books_[i].Grant;
    return mask == -1 ? 0 : mask;
}

int TkxComboBook::GetBookGrant(const String& code) const {
    EnsureLoaded();
    int i = FindBook(code);
    return i < 0 ? 0 : RightsOf(books_[static_cast<std::size_t>(i)]);
}

int TkxComboBook::GetBookGrant(int code) const {
    EnsureLoaded();
    // The exact text is tried first. For 12 with only "012" listed, the lookup fails and the scan
    // below parses "012" to 12.
    int i = FindBook(IntToStr(code));
    if (i >= 0) return RightsOf(books_[static_cast<std::size_t>(i)]);
    // Codes written with leading zeros still name the same account set.
    for (const TBookInfo& b : books_) {
        int n = 0;
        if (TryStrToInt(b.Code, n) && n == code) return RightsOf(b);
    }
    return 0;
}

bool TkxComboBook::ChooseItem(int index) {
    if (ReadOnly()) return false;
    EnsureLoaded();
    std::vector<bool> selected = selected_;
    if (ItemOffset() > 0 && index == 0) {
        // Unusable books are left out of the test, so they can't keep the entry from counting as
        // complete. If all usable books are selected the pick clears them, otherwise it selects
        // them all.
        bool all = true;
        for (std::size_t i = 0; i < books_.size(); ++i)
            if (books_[i].Usable() && !selected_[i]) all = false;
        for (std::size_t i = 0; i < books_.size(); ++i) selected[i] = !all && books_[i].Usable();
        SetSelection(std::move(selected));
        return true;
    }
    // From item position to book position: with the "(全部)" entry shown, item 2 is book 1.
    const int book = index - ItemOffset();
    if (book < 0 || book >= static_cast<int>(books_.size())) return false;
    if (!books_[static_cast<std::size_t>(book)].Usable()) return false;
    if (multiSelect_) {
        selected[static_cast<std::size_t>(book)] = !selected[static_cast<std::size_t>(book)];
        SetSelection(std::move(selected));
        return true;
    }
    selected.assign(books_.size(), false);
    selected[static_cast<std::size_t>(book)] = true;
    SetSelection(std::move(selected));
    // Only a single selection closes the list; the branch above returns with it open for further
    // picks.
    if (DroppedDown()) SetDroppedDown(false);
    return true;
}

void TkxComboBook::DropDown() {
    EnsureLoaded();
    TkxCustomComboBox::DropDown();
}

void TkxComboBook::DescribeSnapshot(SnapshotMembers& out) const {
    TkxCustomComboBox::DescribeSnapshot(out);
    nlohmann::json book;
    try {
        // A failed read is recorded as "error" and the snapshot goes on with the books held so
        // far.
        EnsureLoaded();
    } catch (const std::exception& e) {
        book["error"] = e.what();
    }
    nlohmann::json books = nlohmann::json::array();
    for (std::size_t i = 0; i < books_.size(); ++i)
        books.push_back({{"code", books_[i].Code},
                         {"name", books_[i].Name},
                         {"grant", books_[i].Grant},
                         {"selected", i < selected_.size() && selected_[i]}});
    book["books"] = std::move(books);
    if (multiSelect_) {
        // Each item's check, in the items' order: "(全部)" is checked while every usable book is.
        nlohmann::json checks = nlohmann::json::array();
        if (ItemOffset() > 0) {
            bool all = true;
            for (std::size_t i = 0; i < books_.size(); ++i)
                if (books_[i].Usable() && !(i < selected_.size() && selected_[i])) all = false;
            checks.push_back({{"checked", all}});
        }
        for (std::size_t i = 0; i < books_.size(); ++i)
            checks.push_back({{"checked", i < selected_.size() && selected_[i]}});
        out.Set("checkItems", checks);
    }
    book["multiSelect"] = multiSelect_;
    book["showAllSelect"] = showAllSelect_;
    book["showEditButton"] = ShowEditButton();
    book["readOnly"] = ReadOnly();
    String codes;
    // SelectedCode() would try the read again and could throw, so the codes are joined here.
    for (const String& c : SelectedCodes()) codes += (codes.empty() ? "" : ",") + c;
    book["selectedCode"] = codes;
    out.Set("book", book);
}
