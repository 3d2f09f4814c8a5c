/*
 * Implements combo boxes whose items carry a value besides their shown text. The base class keeps
 * a value list parallel to the items by index and translates between text, index and value. The
 * derived class fills both lists from a dataset, which is either supplied by the owner's query
 * event or narrowed by a local filter. A typed key edits the text, then runs Query, Search with
 * its refill, and ShowSearchResult, in that order. The flags inSetValue_ and refilling_ keep
 * changes made by code from being handled as the user's, so code that alters the lists must set
 * and restore them.
 */
#include "ui/kxComboBoxValueEn.h"
#include "vcl/SnapshotText.h"

#include <algorithm>
#include <mutex>
#include <nlohmann/json.hpp>
#include <vector>

#include "base/StrUtils.h"
#include "base/Text.h"
#include "data/Fields.h"
#include "vcl/Graphics.h"
#include "vcl/TypeInfo.h"

namespace {

// Caret and selection positions count characters, not bytes: "称" is one position but three bytes
// in UTF-8. Decoding stops at the first place DecodeUtf8 fails, and the text after it is dropped.
std::u32string ToCodePoints(const String& s) {
    std::u32string out;
    std::size_t i = 0;
    char32_t cp = 0;
    while (i < s.size() && DecodeUtf8(s, i, cp)) out.push_back(cp);
    return out;
}

String FromCodePoints(const std::u32string& s) {
    String out;
    for (char32_t cp : s) AppendUtf8(out, cp);
    return out;
}

// Restores a flag on every path out of a step.
class FlagGuard {
  public:
    // The previous value is kept, not assumed to be false, so a nested guard leaves the flag set
    // for the outer one.
    explicit FlagGuard(bool& flag) : flag_(flag), old_(flag) { flag_ = true; }
    ~FlagGuard() { flag_ = old_; }
    FlagGuard(const FlagGuard&) = delete;
    FlagGuard& operator=(const FlagGuard&) = delete;

  private:
    bool& flag_;
    bool old_;
};

constexpr char32_t kCtrlC = 3;
constexpr char32_t kBackspace = 8;
constexpr char32_t kTab = 9;

}  // namespace

// ---- TkxComboBoxValueW -------------------------------------------------------------------------------

TkxComboBoxValueW::TkxComboBoxValueW(TComponent* owner)
    : TCustomComboBox(owner), values_(std::make_unique<TStringList>()) {
    RegisterValueComboBoxClasses();
    SetDropDownCount(16);
    // The two handlers work as a pair: the first stores the current value before the list changes,
    // the second selects that value again afterwards.
    values_->OnChanging = TNotifyEvent::Of<&TkxComboBoxValueW::ValuesChanging>(this);
    values_->OnChange = TNotifyEvent::Of<&TkxComboBoxValueW::ValuesChanged>(this);
}

TkxComboBoxValueW::~TkxComboBoxValueW() {
    // Detached so that no notification from the list can reach this object while it is being
    // destroyed.
    values_->OnChanging = nullptr;
    values_->OnChange = nullptr;
}

// Only styles with an edit part lock it here. The flag itself also blocks keys, mouse, clipboard
// and item choice in the methods below.
void TkxComboBoxValueW::SetReadOnly(bool v) {
    if (v == readOnly_) return;
    readOnly_ = v;
    SetEditReadOnly(v && !IsListStyle());
}

void TkxComboBoxValueW::SetStyle(TComboBoxStyle v) {
    TCustomComboBox::SetStyle(v);
    // The lock depends on the style, so it is worked out again. A box made read-only as a plain
    // list has an unlocked edit part until it switches to an editable style here.
    SetEditReadOnly(readOnly_ && !IsListStyle());
}

bool TkxComboBoxValueW::Search(const String&) {
    return true;
}

// An item with a missing or empty value entry stands for its own text. With items Alpha, Beta,
// Gamma and values "1", "", "3", index 1 gives "Beta", while index 3 lies past both lists and
// gives an empty string.
String TkxComboBoxValueW::GetItemValue(int index) const {
    if (index < 0) return {};
    if (index < values_->Count() && !values_->Strings(index).empty()) return values_->Strings(index);
    if (index < Items()->Count()) return Items()->Strings(index);
    return {};
}

// In editable styles the text decides: the current index counts only if its item equals the text
// exactly, otherwise the first item equal without regard to case is used. Unlike GetItemValue, the
// stored entry is returned as it is, so an empty entry gives an empty value and not the item's
// text.
String TkxComboBoxValueW::GetValue() const {
    int index = ItemIndex();
    if (!IsListStyle()) {
        const String& text = Text();
        if (text.empty()) {
            index = -1;
        } else if (index < 0 || index >= Items()->Count() || Items()->Strings(index) != text) {
            index = -1;
            for (int i = 0; i < Items()->Count() && index < 0; ++i)
                if (SameText(Items()->Strings(i), text)) index = i;
        }
    }
    if (index < 0 || index >= values_->Count()) return {};
    return values_->Strings(index);
}

void TkxComboBoxValueW::SetValue(const String& v) {
    FlagGuard guard(inSetValue_);
    int index = ItemIndex();
    // If the current item already carries the value it stays selected, so among items with equal
    // values the selection does not jump to the first.
    if (index < 0 || GetItemValue(index) != v) {
        index = -1;
        for (int i = 0; i < Items()->Count() && index < 0; ++i)
            if (GetItemValue(i) == v) index = i;
    }
    // No event is raised unless the index moves. A value that no item carries gives -1, which
    // clears an existing selection and counts as a change.
    if (index == ItemIndex()) return;
    SetItemIndex(index);
    // The event itself: the change step is for the user's changes and is shut out here.
    if (OnChange()) OnChange()(this);
}

void TkxComboBoxValueW::Clear() {
    // The items go first, so the notification raised by clearing the values finds no item to
    // select again.
    TCustomComboBox::Clear();
    values_->Clear();
}

// Raises the change event through the base step, then selects by the item's value. In this class's
// own SetValue the current item already matches, so one pick does not raise a second event.
void TkxComboBoxValueW::UserChanged() {
    TCustomComboBox::Change();
    if (ItemIndex() >= 0) SetValue(GetItemValue(ItemIndex()));
}

void TkxComboBoxValueW::Change() {
    if (inSetValue_ || refilling_) return;
    UserChanged();
}

void TkxComboBoxValueW::Click() {
    if (inSetValue_) return;
    // The click that follows a left press on the control is passed on without selecting by value.
    // Other clicks, such as those from choosing an item, go on to SetValue.
    if (pressClick_) {
        pressClick_ = false;
        TCustomComboBox::Click();
        return;
    }
    TCustomComboBox::Click();
    if (ItemIndex() >= 0) SetValue(GetItemValue(ItemIndex()));
}

void TkxComboBoxValueW::ValuesChanging(TObject*) {
    // Has to be read before the change, because GetValue looks the value up by index in the old
    // list.
    valueBeforeChange_ = GetValue();
}

void TkxComboBoxValueW::ValuesChanged(TObject*) {
    // During a refill the two lists are filled one after the other and can be out of step, so
    // selecting by value has to wait.
    if (refilling_) return;
    FlagGuard guard(refilling_);
    // The selection follows the value it carried before the change.
    SetValue(valueBeforeChange_);
}

void TkxComboBoxValueW::DropDown() {
    // A search that found nothing leaves an empty list; opening it then searches with empty text,
    // which brings back the unfiltered records.
    if (searchResult_ && Items()->Count() == 0) {
        Search({});
        searchResult_ = false;
    }
    TCustomComboBox::DropDown();
    if (dropDownAutoWidth_) {
        // Starting from the box's own width keeps the list from becoming narrower than the box.
        int width = Width();
        for (int i = 0; i < Items()->Count(); ++i) width = std::max(width, ItemTextWidth(i) + 10);
        SetDropDownWidth(width);
    }
}

void TkxComboBoxValueW::KeyDown(Word& key, TShiftState shift) {
    pressClick_ = false;
    if (readOnly_) {
        const bool alt = shift & ssAlt;
        const bool listKey =
            key == VK_PRIOR || key == VK_NEXT || key == VK_UP || key == VK_DOWN || key == VK_F4;
        // With Alt held, every key but F4 is swallowed, so Alt+F4 can still close the window.
        // Without Alt, only the keys that open the list or move through it are swallowed.
        if ((alt && key != VK_F4) || (!alt && listKey)) {
            key = 0;
            return;
        }
    }
    TCustomComboBox::KeyDown(key, shift);
}

void TkxComboBoxValueW::KeyPress(Char& key) {
    // A key set to 0 is consumed. Ctrl+C passes so that read-only text can still be copied.
    if (readOnly_ && key != kCtrlC) {
        key = 0;
        return;
    }
    TCustomComboBox::KeyPress(key);
}

void TkxComboBoxValueW::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (readOnly_) {
        // The handlers still hear the press; the list stays closed.
        TWinControl::MouseDown(button, shift, x, y);
        return;
    }
    TCustomComboBox::MouseDown(button, shift, x, y);
    // Only a single left press marks the next Click as a plain press; keys, inserted text and item
    // choice clear the mark.
    pressClick_ = button == TMouseButton::mbLeft && !(shift & ssDouble);
}

bool TkxComboBoxValueW::InsertText(const String& text) {
    pressClick_ = false;
    return !readOnly_ && TCustomComboBox::InsertText(text);
}

bool TkxComboBoxValueW::PasteFromClipboard() {
    // False tells the derived class that nothing was pasted, so it skips its search.
    return !readOnly_ && TCustomComboBox::PasteFromClipboard();
}

bool TkxComboBoxValueW::CutToClipboard() {
    return !readOnly_ && TCustomComboBox::CutToClipboard();
}

bool TkxComboBoxValueW::ChooseItem(int index) {
    pressClick_ = false;
    return !readOnly_ && TCustomComboBox::ChooseItem(index);
}

void TkxComboBoxValueW::DescribeSnapshot(SnapshotMembers& out) const {
    TCustomComboBox::DescribeSnapshot(out);
    nlohmann::json values = nlohmann::json::array();
    // These are the effective values, with the text standing in for empty entries, while "value"
    // below is the stored entry. The two can therefore differ for the selected item.
    for (int i = 0; i < Items()->Count(); ++i) values.push_back(GetItemValue(i));
    out.Set("values", values);
    out.Set("value", GetValue());
    out.Set("readOnly", readOnly_);
}

// ---- TkxComboBoxValueEn ------------------------------------------------------------------------------

TkxComboBoxValueEn::TkxComboBoxValueEn(TComponent* owner)
    : TkxComboBoxValueW(owner),
      displayFields_(std::make_unique<TStringList>()),
      dataSet_(new TADODataSet(nullptr)) {
    SetText({});
}

TkxComboBoxValueEn::~TkxComboBoxValueEn() = default;

// Builds one clause per named display field, joined with "or". For "01" and the fields vc_code and
// vc_name it gives "(vc_code like '%01%') or (vc_name like '%01%')". Empty text gives an empty
// filter.
String TkxComboBoxValueEn::BuildFilter(const String& text) const {
    if (text.empty()) return {};
    // The typed text matches itself: quotes and wildcards in it are escaped.
    const String quoted = FilterLikeLiteral(text);
    String filter;
    for (int i = 0; i < displayFields_->Count(); ++i) {
        const String& name = displayFields_->Strings(i);
        if (name.empty()) continue;
        filter += filter.empty() ? "(" : " or (";
        filter += name + " like '%" + quoted + "%')";
    }
    return filter;
}

bool TkxComboBoxValueEn::Search(const String& text) {
    // With owner queries the dataset already holds the answer to the text, so only the list is
    // refilled. Locally, the filter is switched off while its text is replaced and then on again.
    if (!connecttDBQuery_) {
        dataSet_->SetFiltered(false);
        dataSet_->SetFilter(BuildFilter(text));
        dataSet_->SetFiltered(true);
    }
    RefillList();
    return true;
}

// Reads the dataset's current record, so the caller must have positioned it. The format has to
// match the one in RefillList: unnamed fields skipped, single spaces between the rest.
String TkxComboBoxValueEn::DisplayText() const {
    String text;
    bool first = true;
    for (int i = 0; i < displayFields_->Count(); ++i) {
        const String& name = displayFields_->Strings(i);
        if (name.empty()) continue;
        if (!first) text += ' ';
        text += dataSet_->FieldByName(name)->AsString();
        first = false;
    }
    return text;
}

void TkxComboBoxValueEn::RefillList() {
    // The earlier state is put back at the end because a caller may already have set the flag.
    const bool wasRefilling = Refilling();
    SetRefilling(true);
    Items()->BeginUpdate();
    Values()->BeginUpdate();
    try {
        Items()->Clear();
        Values()->Clear();
        SetItemIndex(-1);
        if (dataSet_->Active() && !dataSet_->IsEmpty()) {
            // Resolved once: the loop runs for every shown record.
            TField* key = dataSet_->FieldByName(keyField_);
            std::vector<TField*> shown;
            for (int i = 0; i < displayFields_->Count(); ++i)
                if (!displayFields_->Strings(i).empty())
                    shown.push_back(dataSet_->FieldByName(displayFields_->Strings(i)));
            dataSet_->First();
            // The list stops at viewRecordCount_ even if the dataset holds more records.
            for (int n = 0; n < viewRecordCount_ && !dataSet_->Eof(); ++n) {
                String text;
                for (std::size_t i = 0; i < shown.size(); ++i) {
                    if (i > 0) text += ' ';
                    text += shown[i]->AsString();
                }
                // One value and one item are added per record, so equal indexes keep belonging
                // together.
                Values()->Add(key->AsString());
                Items()->Add(text);
                dataSet_->Next();
            }
        }
    } catch (...) {
        Values()->EndUpdate();
        Items()->EndUpdate();
        SetRefilling(wasRefilling);
        throw;
    }
    // The updates end while the flag is still set, so a change notification sent at this point
    // neither reselects nor counts as a user change.
    Values()->EndUpdate();
    Items()->EndUpdate();
    SetRefilling(wasRefilling);
}

// Asks the owner for records, by exact value or by typed text, and replaces the dataset's content
// with the answer. Without owner queries or a handler the dataset stays as it is.
void TkxComboBoxValueEn::Query(const String& text, bool byValue) {
    if (!connecttDBQuery_ || !onQuery_) return;
    RecordsetPtr rs;
    onQuery_(text, byValue, rs);
    dataSet_->SetRecordset(std::move(rs));
}

void TkxComboBoxValueEn::SetValue(const String& v) {
    // An empty value is ignored, so it does not clear the selection.
    if (v.empty() || InSetValue()) return;
    // Local selection needs loaded records and a nonzero localLookup_; until then the call changes
    // nothing.
    if (!connecttDBQuery_ && (!dataSet_->Active() || dataSet_->IsEmpty() || localLookup_ == 0)) return;
    const bool wasRefilling = Refilling();
    SetRefilling(true);
    try {
        Query(v, true);
        // Locate also moves to the record that the insertions below read. If the value is not
        // found, lists and selection stay untouched.
        if (dataSet_->Active() && !dataSet_->IsEmpty() && dataSet_->Locate(keyField_, v)) {
            if (Values()->IndexOf(v) < 0) {
                // Both lists take the record at index 0 so that they stay parallel. The refilling
                // flag keeps the gap between the two insertions from triggering a reselection.
                Values()->Insert(0, dataSet_->FieldByName(keyField_)->AsString());
                Items()->Insert(0, DisplayText());
            }
            // The qualified call selects among the listed items; an unqualified one would start
            // this lookup again. It raises OnChange directly, so the event is still heard while
            // the refilling flag is set.
            TkxComboBoxValueW::SetValue(v);
        }
    } catch (...) {
        SetRefilling(wasRefilling);
        throw;
    }
    SetRefilling(wasRefilling);
}

void TkxComboBoxValueEn::ShowSearchResult(const String& text) {
    // A list opened on its own search result is not reloaded by the drop-down step.
    SetSearchResult(false);
    if (!DroppedDown()) SetDroppedDown(true);
    // Marks the list as a search result, so that opening it later while it is empty reloads the
    // records.
    SetSearchResult(true);
    if (!text.empty() && Items()->Count() > 0) SetItemIndex(0);
    // Highlighting shows the item's text; the user's text stays.
    SetText(text);
}

// Performs the edit itself and sets the key to 0 so that the character is not inserted a second
// time. The search then runs on the edited text.
void TkxComboBoxValueEn::KeyPress(Char& key) {
    TkxComboBoxValueW::KeyPress(key);
    if (key == 0 || Style() != csDropDown) return;
    // Control characters such as Enter end here; Backspace and Tab have their own steps below.
    if (key >= 1 && key <= 29 && key != kBackspace && key != kTab) return;
    if (key == kTab) {
        if (AutoDropDown() && DroppedDown()) SetDroppedDown(false);
        return;
    }
    std::u32string text = ToCodePoints(Text());
    // Both are clamped to the decoded text, so that erase and replace never run past its end.
    int start = std::clamp(SelStart(), 0, static_cast<int>(text.size()));
    int length = std::clamp(SelLength(), 0, static_cast<int>(text.size()) - start);
    int caret = start;
    if (key == kBackspace) {
        // Dropping the selection can alter the shown text, so the text is saved and put back.
        const String shown = Text();
        SetItemIndex(-1);
        SetText(shown);
        if (length > 0) {
            text.erase(start, length);
        } else if (!text.empty() && start > 0) {
            text.erase(start - 1, 1);
            caret = start - 1;
        }
        SetText(FromCodePoints(text));
        SetSelStart(caret);
        key = 0;
        Change();
    } else if (key == U'"' || key == U'\'') {
        // The quote is not inserted, but the search below still runs on the unchanged text.
        key = 0;
    } else {
        if (AutoDropDown() && !DroppedDown()) SetDroppedDown(true);
        // Selected characters are about to be replaced, so they do not count: with a limit of 5,
        // five characters of which two are selected give 3, and the key is accepted. A limit of 0
        // means none.
        if (MaxLength() > 0 && static_cast<int>(text.size()) - length >= MaxLength()) {
            key = 0;
            return;
        }
        text.replace(start, length, 1, key);
        caret = start + 1;
        SetText(FromCodePoints(text));
        SetSelStart(caret);
        key = 0;
    }
    const String typed = Text();
    Query(typed, false);
    if (Search(typed)) {
        ShowSearchResult(typed);
        // Showing the result sets the text again, which can move the caret, so it is restored
        // last.
        SetSelStart(caret);
    }
}

void TkxComboBoxValueEn::KeyDown(Word& key, TShiftState shift) {
    // Key, list state and highlight are saved because the base step can change them: Enter closes
    // the list.
    const Word pressed = key;
    const bool wasOpen = DroppedDown();
    const int highlighted = ItemIndex();
    TkxComboBoxValueW::KeyDown(key, shift);
    if (pressed != VK_RETURN || !wasOpen || Items()->Count() == 0 || highlighted < 0 ||
        highlighted >= Items()->Count())
        return;
    const String item = Items()->Strings(highlighted);
    // A search highlights an item but leaves the typed text in place. Only when the two differ
    // does Enter still have to take over the item's text and value.
    if (item == Text()) return;
    SetText(item);
    SetValue(GetItemValue(highlighted));
    Change();
}

bool TkxComboBoxValueEn::PasteFromClipboard() {
    if (!TkxComboBoxValueW::PasteFromClipboard()) return false;
    if (ReadOnly() || Style() != csDropDown) return true;
    const String text = Text();
    const int caret = SelStart(), length = SelLength();
    // A paste goes through the same sequence as typing, but once for the whole text.
    Query(text, false);
    if (Search(text)) {
        ShowSearchResult(text);
        if (caret > 0) {
            SetSelStart(caret);
            SetSelLength(length);
        }
    }
    return true;
}

bool TkxComboBoxValueEn::CutToClipboard() {
    if (!TkxComboBoxValueW::CutToClipboard()) return false;
    if (ReadOnly() || Style() != csDropDown) return true;
    const String text = Text();
    const int caret = SelStart(), length = SelLength();
    if (Search(text)) {
        ShowSearchResult(text);
        if (caret > 0) {
            SetSelStart(caret);
            SetSelLength(length);
        }
    }
    return true;
}

// Registration runs once per process, even if several boxes are built at the same time. The base
// class is registered first because the second registration names it as its parent.
void RegisterValueComboBoxClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterClass<TkxComboBoxValueW>("TkxComboBoxValueW", "TCustomComboBox")
            .Creatable()
            .Prop<&TkxComboBoxValueW::ReadOnly, &TkxComboBoxValueW::SetReadOnly>("ReadOnly")
            .Prop<&TkxComboBoxValueW::DropDownAutoWidth, &TkxComboBoxValueW::SetDropDownAutoWidth>(
                "DropDownAutoWidth")
            .Strings<&TkxComboBoxValueW::Values>("Values");
        RegisterClass<TkxComboBoxValueEn>("TkxComboBoxValueEn", "TkxComboBoxValueW")
            .Creatable()
            .Prop<&TkxComboBoxValueEn::ConnecttDBQuery, &TkxComboBoxValueEn::SetConnecttDBQuery>(
                "ConnecttDBQuery")
            .Prop<&TkxComboBoxValueEn::ViewRecordCount, &TkxComboBoxValueEn::SetViewRecordCount>(
                "ViewRecordCount");
    });
}
