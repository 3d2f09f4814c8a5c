/*
 * Drives a list frame: a grid over a dataset with optional serial number, check box and
 * verification columns, plus menu actions that hand the current or selected key to the owner's
 * events. Keys come from the fields named in LookField, as one value or an array, and they
 * identify rows across reloads, sorting and selection. RefreshData lets the owner reload, then
 * restores the sort, prunes the selection and returns to the former row. Mouse and keyboard
 * handlers share one anchor row for ranges and one key set for the selection. Free functions at
 * the end decide which records an action may touch.
 */
#include "ui/Base_ListFrame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>

#include "base/Numbers.h"
#include "base/StrUtils.h"
#include "data/ADODataSet.h"
#include "host/kxPubUtils.h"
#include "kx/PsADOData.h"
#include "ui/BaseListFrame_Select.h"
#include "vcl/TypeInfo.h"

namespace {

// The two names with a leading underscore belong to grid columns the frame adds for itself: one is
// painted from the record number, the other from the selection. The state, modifier and book names
// are also looked up as data fields.
const char* const kSerialField = "_SerialNO";
const char* const kSelectField = "_Select";
const char* const kStateField = "state";
const char* const kModifierField = "VC_LLR";
const char* const kBookField = "L_ZTBH";
const char* const kVerifierField = "VC_FHR";
const char* const kShowMenu = "显示";

// Offsets of the grid colours in the host's shared display block.
constexpr int kRowColourOffset = 256;
constexpr int kAlternateColourOffset = 260;
constexpr int kSelectionColourOffset = 268;
constexpr int kPendingColourOffset = 308;

// A colour of the host's display block; outside a host that publishes one (a demo, a test) the grid
// keeps readable window colours instead of the zeros an absent block would give.
TColor DisplayColour(int offset) {
    // The fallback is chosen by offset; the default branch serves the pending text colour, the one
    // offset not listed above it.
    if (SharedDisplayBlockMapped()) return SharedDisplayValue(offset);
    switch (offset) {
        case kRowColourOffset:
            return 0x00FFFFFF;
        case kAlternateColourOffset:
            return 0x00F7F3EE;
        case kSelectionColourOffset:
            return 0x00F0D8B8;
        default:
            return 0x000000C0;
    }
}

// Ties an action's clients back to what a menu item set apart from its action: the framework's link
// copies every property of the action onto the item whenever the action changes.
class TMenuItemOverride : public TActionClient {
  public:
    // The two flags say which properties the item keeps for itself. A property without its flag
    // goes on following the action, so an item can hold its own caption and still take the
    // action's shortcut.
    TMenuItemOverride(TMenuItem* item, String caption, TShortCut shortCut, bool keepCaption,
                      bool keepShortCut)
        : item_(item),
          caption_(std::move(caption)),
          shortCut_(shortCut),
          keepCaption_(keepCaption),
          keepShortCut_(keepShortCut) {}
    void ActionChanged(TCustomAction*) override { Apply(); }
    void Apply() {
        if (keepCaption_) item_->SetCaption(caption_);
        if (keepShortCut_) item_->SetShortCut(shortCut_);
    }

  private:
    TMenuItem* item_;
    String caption_;
    TShortCut shortCut_;
    bool keepCaption_, keepShortCut_;
};

// The parts of a sort text ("F1 ASC, [F 2] DESC") whose fields the dataset has: the rows of a reload may
// lack a field the user sorted by, and that part is dropped rather than refused.
String SortOnFieldsOf(const String& sort, const TDataSet& ds) {
    // Parts are kept in their order, since the first one sorts before the second. If the dataset
    // lacks F1, "F1 ASC, [F 2] DESC" becomes "[F 2] DESC" with no comma left over; an empty result
    // tells the caller to set no sort.
    String kept;
    std::size_t i = 0;
    while (i < sort.size()) {
        std::size_t start = sort.find_first_not_of(" \t", i);
        if (start == String::npos) break;
        String name;
        std::size_t after = start;
        // A bracketed name may hold blanks and commas. A bracket that is not closed ends the scan,
        // and the parts gathered so far are returned.
        if (sort[start] == '[') {
            const std::size_t close = sort.find(']', start + 1);
            if (close == String::npos) break;
            name = sort.substr(start + 1, close - start - 1);
            after = close + 1;
        } else {
            after = sort.find_first_of(" \t,", start);
            if (after == String::npos) after = sort.size();
            name = sort.substr(start, after - start);
        }
        // The comma is looked for after the name, so one inside brackets does not split the part.
        std::size_t end = sort.find(',', after);
        if (end == String::npos) end = sort.size();
        if (!name.empty() && ds.FindField(name))
            kept += (kept.empty() ? "" : ", ") + Trim(sort.substr(start, end - start));
        i = end + 1;
    }
    return kept;
}

// Boolean values of the column language: TRUE, FALSE or a number; nullopt leaves the setting alone.
std::optional<bool> SpecBool(const String& value) {
    // Compared exactly, because ApplyColumnSpec has already put the text in upper case. A number
    // is true unless it is 0, so "2" gives true, while "YES" gives nullopt.
    if (value == "TRUE") return true;
    if (value == "FALSE") return false;
    double n = 0;
    if (TryStrToFloat(value, n) && !std::isnan(n)) return n != 0;
    return std::nullopt;
}

bool IsIntegral(double d) {
    // The bound is 2 to the power 53: below it a double holds whole numbers exactly, and the cast
    // to a 64-bit integer in AppendKeyText cannot overflow.
    return std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.007199254740992e15;
}

// Writes a key as text with a letter for its kind in front, so keys of different kinds do not
// collide: the number 1 gives "n1", the text "1" gives "s1", a null gives "N" and an empty variant
// "E".
void AppendKeyText(const Variant& v, bool ignoreCase, String& out) {
    if (v.IsEmpty()) {
        out += 'E';
        return;
    }
    if (v.IsNull()) {
        out += 'N';
        return;
    }
    if (v.IsArray()) {
        // The elements of a composite key are each closed by the unit separator, so the texts "a"
        // and "bc" differ from "ab" and "c". Nested arrays are handled by the recursion.
        out += '[';
        for (const Variant& e : v.Elements()) {
            AppendKeyText(e, ignoreCase, out);
            out += '\x1f';
        }
        out += ']';
        return;
    }
    if (v.IsText()) {
        out += 's';
        out += ignoreCase ? LowerCase(v.AsString()) : v.AsString();
        return;
    }
    const std::uint16_t type = v.Type() & varTypeMask;
    if (type == varInteger || type == varSmallint || type == varInt64 || type == varBoolean) {
        out += 'n';
        out += std::to_string(v.AsInt64());
        return;
    }
    if (v.IsNumeric() || type == varDate) {
        const double d = v.AsDouble();
        out += 'n';
        // A whole number is written like an integer, so 5.0 from a float column and 5 from an
        // integer column both give "n5" and count as the same key.
        if (IsIntegral(d)) {
            out += std::to_string(static_cast<std::int64_t>(d));
        } else {
            char buf[40];
            // 17 significant digits are enough to tell two different doubles apart.
            std::snprintf(buf, sizeof buf, "%.17g", d);
            out += buf;
        }
        return;
    }
    out += 'o';
    out += VarToStr(v);
}

// Walks a data set with its controls held still: back on the record it was on, controls enabled again,
// however the walk ends.
class TWalkGuard {
  public:
    // The bookmark is taken before the controls are disabled and before the caller moves the
    // cursor.
    explicit TWalkGuard(TDataSet* ds) : ds_(ds), saved_(ds->Bookmark()) { ds_->DisableControls(); }
    ~TWalkGuard() {
        // The cursor goes back before the controls are enabled, so they wake up on the record they
        // last showed. A null bookmark, with no record to return to, skips the move.
        if (!saved_.IsNull()) ds_->GotoBookmark(saved_);
        ds_->EnableControls();
    }
    // A copy would enable the controls a second time for a single disable.
    TWalkGuard(const TWalkGuard&) = delete;
    TWalkGuard& operator=(const TWalkGuard&) = delete;

  private:
    TDataSet* ds_;
    TBookmark saved_;
};

}  // namespace

String KeyText(const Variant& key, bool ignoreCase) {
    String out;
    AppendKeyText(key, ignoreCase, out);
    return out;
}

// Walks a path such as "显示|序号" one level at a time, comparing captions without case and without
// their hotkey marks. With create set, missing levels are added on the way; otherwise the first
// missing level gives nullptr.
TMenuItem* FindMenuPath(TMenuItem* root, const String& path, bool create, const TNotifyEvent& onClick) {
    if (!root) return nullptr;
    TStringList parts;
    for (const String& part : SplitString(Trim(path), '|')) parts.Add(part);
    TMenuItem* at = root;
    for (int i = 0; i < parts.Count(); ++i) {
        const String& caption = parts[i];
        TMenuItem* next = nullptr;
        for (TMenuItem* item : at->ItemList())
            if (SameText(StripHotkey(item->Caption()), StripHotkey(caption))) {
                next = item;
                break;
            }
        if (!next) {
            if (!create) return nullptr;
            // Owned like the resource's items: by the component that owns the menu.
            TComponent* owner = root->Owner();
            if (!owner)
                if (TMenu* menu = root->GetParentMenu()) owner = menu->Owner();
            next = new TMenuItem(owner);
            next->SetCaption(caption);
            at->Add(next);
        }
        at = next;
    }
    if (at == root) return nullptr;
    // The handler is written to the last item even if the item was already there, so passing an
    // empty event clears what it had.
    at->SetOnClick(onClick);
    return at;
}

// ---- Construction ---------------------------------------------------------------------------------

TBaseListFrame::TBaseListFrame(TComponent* owner) : TFrame(owner) {
    RegisterBaseListFrame();
    // SetLookField turns its other separators into semicolons before it fills this list.
    keyFields_.SetDelimiter(';');
    UseResource("TBaseListFrame");
    Handler<&TBaseListFrame::acAddExecute>("acAddExecute");
    Handler<&TBaseListFrame::acOpenExecute>("acOpenExecute");
    Handler<&TBaseListFrame::acEditExecute>("acEditExecute");
    Handler<&TBaseListFrame::acDelExecute>("acDelExecute");
    Handler<&TBaseListFrame::acVerifyExecute>("acVerifyExecute");
    Handler<&TBaseListFrame::acUndoExecute>("acUndoExecute");
    Handler<&TBaseListFrame::acUnVerifyExecute>("acUnVerifyExecute");
    Handler<&TBaseListFrame::acRefreshExecute>("acRefreshExecute");
    Handler<&TBaseListFrame::acFindExecute>("acFindExecute");
    Handler<&TBaseListFrame::acCloseExecute>("acCloseExecute");
    Handler<&TBaseListFrame::acSelectUpdate>("acSelectUpdate");
    Handler<&TBaseListFrame::acFindUpdate>("acFindUpdate");
    Handler<&TBaseListFrame::GridListDblClick>("GridListDblClick");
    Handler<&TBaseListFrame::DBGridEh1GetCellParams>("DBGridEh1GetCellParams");
    Handler<&TBaseListFrame::DBGridEh1DrawColumnCell>("DBGridEh1DrawColumnCell");
    Handler<&TBaseListFrame::DBGridEh1KeyDown>("DBGridEh1KeyDown");
    Publish(dsData, "dsData");
    Publish(PopupMenu1, "PopupMenu1");
    Publish(ActionList1, "ActionList1");
    Publish(acAdd, "acAdd");
    Publish(acEdit, "acEdit");
    Publish(acDel, "acDel");
    Publish(acRefresh, "acRefresh");
    Publish(NacAdd, "NacAdd");
    Publish(NacDel, "NacDel");
    Publish(NacEdit, "NacEdit");
    Publish(Nac_Sep1, "Nac_Sep1");
    Publish(Nac_Sep2, "Nac_Sep2");
    Publish(NacRefresh, "NacRefresh");
    Publish(DBGridEh1, "DBGridEh1");
    Publish(acFind, "acFind");
    Publish(NacFind, "NacFind");
    Publish(acClose, "acClose");
    Publish(acOpen, "acOpen");
    Publish(NacOpen, "NacOpen");
    Publish(acUndo, "acUndo");
    Publish(NacUndo, "NacUndo");
    Publish(acVerify, "acVerify");
    Publish(NacVerify, "NacVerify");
    Publish(acUnVerify, "acUnVerify");
    Publish(NacUnVerify, "NacUnVerify");
    Publish(Nac_SepCheck, "Nac_SepCheck");
    Publish(ImageList, "ImageList");
}

void TBaseListFrame::AfterConstruction() {
    // The inherited step has to come first: the code below dereferences the action list, the
    // actions and the menu items.
    TFrame::AfterConstruction();
    SetShowHint(true);
    // An action with a hint of its own keeps it; the others show their caption as the hint.
    for (TContainedAction* a : ActionList1->ActionItems())
        if (auto* ca = dynamic_cast<TCustomAction*>(a); ca && ca->Hint().empty()) ca->SetHint(ca->Caption());
    // NacUndo has a caption and NacEdit a shortcut of their own. The loader links actions after it sets
    // the items' properties, so the link has already replaced them: they are given here again.
    auto keep = [&](TMenuItem* item, TCustomAction* action, const String& caption, TShortCut shortCut) {
        // Whether a property is kept follows from its value: an empty caption or a shortcut of 0
        // means the item takes the action's. Thus NacUndo holds only its caption and NacEdit only
        // its F2.
        auto o =
            std::make_unique<TMenuItemOverride>(item, caption, shortCut, !caption.empty(), shortCut != 0);
        // The action gets a bare pointer; the entry added to menuOverrides_ owns the object. The
        // immediate Apply repairs the item now, and later changes of the action repair it through
        // ActionChanged.
        action->AddClient(o.get());
        o->Apply();
        menuOverrides_.emplace_back(action, std::move(o));
    };
    keep(NacUndo, acUndo, "撤回", 0);
    keep(NacEdit, acEdit, String(), VK_F2);
}

TBaseListFrame::~TBaseListFrame() = default;

void TBaseListFrame::BeforeDestruction() {
    // The actions are still whole here; they must forget the overrides before either goes.
    for (auto& [action, o] : menuOverrides_) action->RemoveClient(o.get());
    menuOverrides_.clear();
    TFrame::BeforeDestruction();
}

// ---- Properties -----------------------------------------------------------------------------------

void TBaseListFrame::SetLookField(const String& v) {
    if (v == lookField_) return;
    String text = Trim(v);
    lookField_ = text;
    // An empty value leaves keyFields_ as it was, so code that reads keys has to test lookField_
    // as well as the list.
    if (text.empty()) return;
    // Commas and bars become semicolons, then one separator is cut from each end: ",A|B;" is
    // stored as "A;B". The stored text is also what Locate receives.
    text = ReplaceAll(ReplaceAll(text, ",", ";"), "|", ";");
    if (!text.empty() && text.front() == ';') text.erase(0, 1);
    if (!text.empty() && text.back() == ';') text.pop_back();
    lookField_ = text;
    keyFields_.SetDelimitedText(text);
}

bool TBaseListFrame::FindEnabled() const {
    // There is no separate flag: find is enabled exactly while its action has a handler, which is
    // also what acFindUpdate tests.
    return acFind && static_cast<bool>(acFind->OnExecute());
}

void TBaseListFrame::SetFindEnabled(bool v) {
    if (v == FindEnabled()) return;
    acFind->SetOnExecute(v ? MakeMethod<&TBaseListFrame::acFindExecute>(this) : TNotifyEvent());
}

void TBaseListFrame::SetOnOpenNode(TEditNodeEvent e) {
    onOpenNode_ = std::move(e);
    // Removing the handler leaves the menu as it is. Setting one makes opening the default item,
    // and GridListDblClick uses that default to decide what a double click runs.
    if (!onOpenNode_) return;
    acOpen->SetVisible(true);
    Nac_Sep1->SetVisible(true);
    for (TMenuItem* item : PopupMenu1->Items()->ItemList()) item->SetDefault(item == NacOpen);
}

void TBaseListFrame::RaiseFrozen() {
    // Each leading column the frame adds is counted here and taken off again by LowerFrozen, so
    // the two must stay paired. A negative count is left alone.
    if (DBGridEh1->FrozenCols() >= 0) DBGridEh1->SetFrozenCols(DBGridEh1->FrozenCols() + 1);
}

void TBaseListFrame::LowerFrozen() {
    DBGridEh1->SetFrozenCols(std::max(0, DBGridEh1->FrozenCols() - 1));
}

void TBaseListFrame::FreeColumn(const String& fieldName, bool lowerFrozen) {
    // The frozen count is lowered even if no such column was found, so lowerFrozen belongs only
    // with a column that had raised it.
    if (TColumnEh* c = FindColumn(fieldName, false)) c->Free();
    if (lowerFrozen) LowerFrozen();
}

void TBaseListFrame::FitSerialColumn() {
    TColumnEh* c = FindColumn(kSerialField, false);
    if (!c) return;
    constexpr int kSerialWidth = 30;
    TDataSet* ds = dsData->DataSet();
    const int rows = ds && ds->Active() ? ds->RecordCount() : 0;
    // Measured in bold because the number of a selected row is drawn bold. An empty or closed
    // dataset is measured as one row, and the result is at least 30.
    TFont bold(*DBGridEh1->Font());
    bold.SetStyle(bold.Style() | fsBold);
    // Room for the cell's margins and lines on either side of the digits.
    const int width = std::max(kSerialWidth, TextWidth(bold, std::to_string(std::max(rows, 1))) + 10);
    // The old maximum is lifted first so that a larger minimum does not run into it. Setting both
    // to the same width then fixes the column's size.
    c->SetMaxWidth(0);
    c->SetMinWidth(width);
    c->SetMaxWidth(width);
}

void TBaseListFrame::SetbShowSerialNO(bool v) {
    if (v == showSerialNO_) return;
    showSerialNO_ = v;
    anchor_ = -1;
    if (v) {
        TColumnEh* c = FindColumn(kSerialField, true);
        ApplyColumnSpec(c, "Width=30;Title=序号;Index=0");
        FitSerialColumn();
        RaiseFrozen();
        DBGridEh1->SetOptions(DBGridEh1->Options() & ~dgIndicator);
        c->SetAlignment(taCenter);
        // Title sorting is switched off in the grid only; the flag keeps its value.
        for (int i = 0; i < DBGridEh1->Columns()->Count(); ++i)
            DBGridEh1->Columns()->Items(i)->Title()->SetTitleButton(false);
        // While this handler is missing, FindColumn gives new columns no title button either.
        // RefreshData goes by the flag alone and so still carries a sort over a reload.
        DBGridEh1->SetOnTitleBtnClick(nullptr);
    } else {
        FreeColumn(kSerialField, true);
    }
    DBGridEh1->Invalidate();
}

void TBaseListFrame::SetSortEnabled(bool v) {
    if (v == sortEnabled_) return;
    sortEnabled_ = v;
    for (int i = 0; i < DBGridEh1->Columns()->Count(); ++i)
        DBGridEh1->Columns()->Items(i)->Title()->SetTitleButton(v);
    DBGridEh1->SetOnTitleBtnClick(v ? MakeMethod<&TBaseListFrame::GridTitleBtnClick>(this)
                                    : TTitleEhClickEvent());
}

void TBaseListFrame::SetColVisibility(bool v) {
    if (v == colVisibility_) return;
    colVisibility_ = v;
    TPopupMenu* menu = DBGridEh1->PopupMenu();
    // Without a popup menu the flag is stored, but nothing is hooked.
    if (!menu) return;
    const TNotifyEvent mine = MakeMethod<&TBaseListFrame::PopupMenuPopup>(this);
    if (v) {
        // If the frame's own handler were saved as the old one, PopupMenuPopup would call itself
        // without end.
        if (!(menu->OnPopup() == mine)) {
            oldPopup_ = menu->OnPopup();
            menu->SetOnPopup(mine);
        }
        return;
    }
    menu->SetOnPopup(oldPopup_);
    TMenuItem* root = menu->Items();
    TMenuItem* show = nullptr;
    for (TMenuItem* item : root->ItemList())
        if (SameText(StripHotkey(item->Caption()), kShowMenu)) {
            show = item;
            break;
        }
    if (!show) return;
    const int p = root->IndexOf(show);
    // The submenu and the line before it are hidden rather than deleted; PopupMenuPopup finds them
    // again and shows them.
    if (p > 0 && root->Items(p - 1)->Caption() == "-") root->Items(p - 1)->SetVisible(false);
    show->SetVisible(false);
}

void TBaseListFrame::SetMultiSelect(bool v) {
    if (v == multiSelect_) return;
    multiSelect_ = v;
    anchor_ = -1;
    if (v) {
        selection_ = std::make_unique<KeySet>();
        selectionListStale_ = true;
        TColumnEh* serial = FindColumn(kSerialField, false);
        // The check box column stands directly after the serial numbers, or first when there are
        // none.
        const int position = serial ? serial->Index() + 1 : 0;
        TColumnEh* c = FindColumn(kSelectField, true);
        ApplyColumnSpec(c, "Width=30;Title=选择;Checkbox=true;Index=" + std::to_string(position));
        c->SetOnGetCellParams(MakeMethod<&TBaseListFrame::SelectColumnCellParams>(this));
        DBGridEh1->SetOnMouseDown(MakeMethod<&TBaseListFrame::GridMouseDown>(this));
        DBGridEh1->SetOnMouseUp(MakeMethod<&TBaseListFrame::GridMouseUp>(this));
        RaiseFrozen();
        // The row under the cursor starts the selection. A null key, as with a closed or empty
        // dataset, adds nothing.
        Variant key = KeyValue();
        if (!VarIsNullOrEmpty(key)) AddKey(key);
    } else {
        selection_.reset();
        spareKeys_ = {};
        spareIntegers_ = {};
        selectionList_.Clear();
        // The mouse handlers are removed only while they are still the frame's own, so one that an
        // owner has put in their place stays.
        if (DBGridEh1->OnMouseDown() == MakeMethod<&TBaseListFrame::GridMouseDown>(this))
            DBGridEh1->SetOnMouseDown(nullptr);
        if (DBGridEh1->OnMouseUp() == MakeMethod<&TBaseListFrame::GridMouseUp>(this))
            DBGridEh1->SetOnMouseUp(nullptr);
        FreeColumn(kSelectField, true);
    }
    DBGridEh1->Invalidate();
}

void TBaseListFrame::SetVerifyEnabled(bool v) {
    // Verification cannot be on without a mode, so a request with no mode set counts as off.
    const bool stored = v && verifyModes_ != 0;
    if (stored == verifyEnabled_) return;
    verifyEnabled_ = stored;
    if (stored) {
        // The state column follows the select column if there is one, else the serial numbers,
        // else it goes first.
        int position = 0;
        if (multiSelect_) {
            TColumnEh* sel = FindColumn(kSelectField, false);
            position = sel ? sel->Index() + 1 : 0;
        } else if (showSerialNO_) {
            TColumnEh* serial = FindColumn(kSerialField, false);
            position = serial ? serial->Index() + 1 : 0;
        }
        TColumnEh* state = FindColumn(kStateField, true);
        // Wide enough for its longest label, "未复核", in the grid's font.
        ApplyColumnSpec(state, "Width=46;Title=状态;align=center;Index=" + std::to_string(position));
        // Codes and labels pair up by position: 0 is 未复核, 1 复核, 2 新增, 3 修改, 4 删除 and 5 作废. A
        // change in one list needs the same change in the other.
        state->KeyList()->SetDelimitedText("0,1,2,3,4,5");
        TStringList labels;
        for (const String& s : SplitString("未复核,复核,新增,修改,删除,作废", ',')) labels.Add(s);
        state->PickList()->Assign(labels);
        TColumnEh* modifier = FindColumn(kModifierField, true);
        ApplyColumnSpec(modifier, "Width=60;Title=修改人");
        FillDictionary("用户列表", modifier->KeyList(), modifier->PickList());
        TColumnEh* verifier = FindColumn(kVerifierField, true);
        ApplyColumnSpec(verifier, "Width=60;Title=复核人");
        FillDictionary("用户列表", verifier->KeyList(), verifier->PickList());
        // Of the three columns just the state column is frozen, which is why switching off frees
        // all three without lowering and then lowers once.
        RaiseFrozen();
    } else {
        FreeColumn(kStateField, false);
        FreeColumn(kModifierField, false);
        FreeColumn(kVerifierField, false);
        LowerFrozen();
    }
    UpdateVerifyActions();
    DBGridEh1->Invalidate();
}

void TBaseListFrame::SetVerifyModes(TVerifyModes v) {
    // Modes are accepted only while verification is on; before that the call changes nothing.
    if (!verifyEnabled_ || v == verifyModes_) return;
    verifyModes_ = v;
    // With the last mode gone verification itself goes off, and its three columns are freed with
    // it.
    if (v == 0) {
        SetVerifyEnabled(false);
        return;
    }
    acUndo->SetVisible((v & VerifyModeBit(vmUndo)) != 0);
    acUnVerify->SetVisible((v & VerifyModeBit(vmUnVerify)) != 0);
}

void TBaseListFrame::UpdateVerifyActions() {
    acVerify->SetVisible(verifyEnabled_);
    acUndo->SetVisible(verifyEnabled_ && (verifyModes_ & VerifyModeBit(vmUndo)));
    acUnVerify->SetVisible(verifyEnabled_ && (verifyModes_ & VerifyModeBit(vmUnVerify)));
}

// ---- Columns --------------------------------------------------------------------------------------

TColumnEh* TBaseListFrame::FindColumn(const String& FieldName, bool AutoCreate) {
    if (TColumnEh* c = DBGridEh1->Columns()->FindColumnByName(FieldName)) return c;
    if (!AutoCreate) return nullptr;
    TColumnEh* c = DBGridEh1->Columns()->Add();
    c->SetFieldName(FieldName);
    c->Title()->SetAlignment(taCenter);
    // A column added once title sorting is on sorts like the others.
    if (sortEnabled_ && DBGridEh1->OnTitleBtnClick()) c->Title()->SetTitleButton(true);
    return c;
}

void TBaseListFrame::ApplyColumnSpec(TColumnEh* Column, const String& Spec) {
    if (!Column || Spec.empty()) return;
    TStringList items;
    // One semicolon anywhere makes the semicolon the separator, so a title in such a spec may
    // contain commas.
    items.SetDelimiter(Spec.find(';') != String::npos ? ';' : ',');
    // Upper case lets the keys be written either way, but it also applies to the values: Latin
    // letters in a title end up as capitals.
    items.SetDelimitedText(UpperCase(Spec));
    for (const String& item : items.Items()) {
        const auto eq = item.find('=');
        if (eq == String::npos) continue;
        const String key = item.substr(0, eq);
        const String value = Trim(item.substr(eq + 1));
        if (value.empty()) continue;
        if (key == "WIDTH") {
            int w = 0;
            if (TryStrToInt(value, w)) Column->SetWidth(w);
        } else if (key == "TITLE") {
            Column->Title()->SetCaption(value);
        } else if (key == "ALIGNMENT" || key == "ALIGN") {
            // The word is searched for inside the value, so "taLeftJustify" works as well as
            // "left".
            if (value.find("LEFT") != String::npos)
                Column->SetAlignment(taLeftJustify);
            else if (value.find("RIGHT") != String::npos)
                Column->SetAlignment(taRightJustify);
            else if (value.find("CENTER") != String::npos)
                Column->SetAlignment(taCenter);
        } else if (key == "WORDWRAP") {
            if (auto b = SpecBool(value)) Column->SetWordWrap(*b);
        } else if (key == "CHECKBOX" || key == "CHECKBOXS") {
            if (auto b = SpecBool(value)) Column->SetCheckboxes(*b);
        } else if (key == "AUTOWIDTH") {
            if (auto b = SpecBool(value)) Column->SetAutoFitColWidth(*b);
        } else if (key == "INDEX") {
            // An index that is no number or lies outside the present columns is ignored and the
            // column stays where it is. The count already includes this column, so the last valid
            // index is the count less one.
            int index = 0;
            if (TryStrToInt(value, index) && index >= 0 && index < DBGridEh1->Columns()->Count())
                Column->SetIndex(index);
        }
    }
    DBGridEh1->Invalidate();
}

// ---- Keys and loading -----------------------------------------------------------------------------

std::vector<int> TBaseListFrame::KeyColumns(const Recordset& rs) const {
    std::vector<int> cols;
    cols.reserve(keyFields_.Count());
    for (const String& name : keyFields_.Items()) cols.push_back(rs.ColumnIndex(name));
    return cols;
}

// One key field gives the plain value, several give an array in the order of keyFields_.
// GetKeyValue and WalkKeys build the same shapes, and they must agree because the selection
// compares keys from all three.
Variant TBaseListFrame::ReadKey(const Recordset& rs, const std::vector<int>& cols) const {
    auto value = [&](int col) { return rs.IsNull(col) ? NullVariant : rs.Value(col); };
    if (cols.size() == 1) return value(cols[0]);
    std::vector<Variant> parts;
    parts.reserve(cols.size());
    for (int col : cols) parts.push_back(value(col));
    return Variant::ArrayOf(std::move(parts));
}

void TBaseListFrame::GetKeyValue(Variant& Value) const {
    // Null is the answer for a closed or empty dataset and for a list without key fields, and
    // callers test for it.
    Value = NullVariant;
    TDataSet* ds = dsData->DataSet();
    if (!ds || !ds->Active() || ds->IsEmpty() || lookField_.empty() || keyFields_.Count() == 0) return;
    auto* ado = dynamic_cast<TADODataSet*>(ds);
    if (recordsetKeyMode_ && ado && ado->Recordset()) {
        // A cursor of our own stands on the row by bookmark, so the visible cursor never moves and a
        // sorted or filtered view still gives the row the grid shows.
        if (!keyCursor_ || keyCursorOf_ != ado->Recordset().get()) {
            keyCursor_ = ado->Recordset()->Clone(true);
            keyCursorOf_ = ado->Recordset().get();
        }
        keyCursor_->SetBookmark(static_cast<std::uint32_t>(ds->Bookmark().Value));
        Value = ReadKey(*keyCursor_, KeyColumns(*keyCursor_));
        return;
    }
    if (keyFields_.Count() == 1) {
        Value = ds->FieldByName(keyFields_[0])->Value();
        return;
    }
    std::vector<Variant> parts;
    for (const String& name : keyFields_.Items()) parts.push_back(ds->FieldByName(name)->Value());
    Value = Variant::ArrayOf(std::move(parts));
}

void TBaseListFrame::DecideRecordsetKeyMode(TDataSet* ds) {
    recordsetKeyMode_ = false;
    // The cached clone is dropped on each refresh. It is recognised by its recordset's address
    // alone, and a new recordset may come to lie at the address of the old one.
    keyCursor_.reset();
    keyCursorOf_ = nullptr;
    auto* ado = dynamic_cast<TADODataSet*>(ds);
    if (!ado || !ado->Recordset()) return;
    const Recordset& rs = *ado->Recordset();
    // A currency value keeps four decimals, so a decimal key with a scale of 5 or more could lose
    // digits through its field and is read from the recordset instead. A scale of exactly 4 does
    // not count.
    auto fineScale = [&](const String& name) {
        const int c = rs.FindColumn(name);
        return c >= 0 && rs.Column(c).NumericScale > 4;
    };
    // Without a look field RefreshData is about to take the first field as the key, so that field
    // is judged here.
    if (lookField_.empty()) {
        if (ds->FieldCount() > 0) {
            TField* f = ds->Fields()[0];
            recordsetKeyMode_ = f->DataType() == ftBCD && fineScale(f->FieldName());
        }
        return;
    }
    for (const String& name : keyFields_.Items()) {
        const TFieldDef& def = ds->FieldDefs().Find(name);
        // One such key field is enough to read the whole key from the recordset. A hidden column
        // takes that way too, whatever its type.
        if ((def.DataType() == ftBCD && fineScale(name)) || def.HasAttribute(faHiddenCol)) {
            recordsetKeyMode_ = true;
            return;
        }
    }
}

void TBaseListFrame::RefreshData(const Variant& AKeyValue) {
    if (!onRefresh_) return;
    TDataSet* ds = dsData->DataSet();
    // Remembered apart from ds, which the refresh handler may replace: the dataset whose controls
    // were disabled is the one enabled again, also when the handler throws.
    TDataSet* disabled = (ds && ds->Active()) ? ds : nullptr;
    if (disabled) disabled->DisableControls();
    struct Enable {
        TDataSet* ds;
        ~Enable() {
            if (ds) ds->EnableControls();
        }
    } enable{disabled};
    TWaitCursor cursor;

    Variant key = AKeyValue;
    // The position is noted only if the caller named a key. After record 5 of 5 is deleted its key
    // is no longer found, and the cursor goes to min(5, 4) = 4 instead of the top.
    int recNo = -1;
    if (VarIsNullOrEmpty(key))
        GetKeyValue(key);
    else if (ds && ds->Active())
        recNo = ds->RecNo();

    auto* ado = dynamic_cast<TADODataSet*>(ds);
    if (sortEnabled_ && ado) {
        // Read before the reload, which may lose it. Afterwards the dataset is cast anew, since
        // the handler may have put another one in its place or left it closed.
        const String sort = ado->Sort();
        onRefresh_(ds);
        if (!sort.empty())
            if (auto* left = dynamic_cast<TADODataSet*>(ds); left && left->Active())
                if (const String kept = SortOnFieldsOf(sort, *left); !kept.empty()) left->SetSort(kept);
    } else {
        onRefresh_(ds);
    }
    if (ds != dsData->DataSet()) dsData->SetDataSet(ds);
    // The key mode has to be settled for the new data before the selection is checked, because
    // keys may be read on the way.
    if (ds && ds->Active()) DecideRecordsetKeyMode(ds);
    FitSerialColumn();
    ValidateSelection();
    if (ds && ds->Active()) {
        // With no key field set the first one is adopted for later refreshes; this time no row is
        // looked for.
        if (lookField_.empty()) {
            if (ds->FieldCount() > 0) SetLookField(ds->Fields()[0]->FieldName());
        } else if (!VarIsNullOrEmpty(key) && !ds->IsEmpty()) {
            if (!ds->Locate(lookField_, key, loCaseInsensitive) && recNo > 0)
                ds->SetRecNo(std::min(recNo, ds->RecordCount()));
        }
    }
    DBGridEh1->Invalidate();
}

// ---- Selection ------------------------------------------------------------------------------------

const TVariantList* TBaseListFrame::Selection() const {
    // nullptr means that multiple selection is off, not that nothing is selected. The list is a
    // copy of the key set, refilled on the first call after a change, so code that alters the set
    // must mark it stale.
    if (!selection_) return nullptr;
    if (selectionListStale_) {
        selectionList_.Values() = selection_->Values();
        selectionListStale_ = false;
    }
    return &selectionList_;
}

bool TBaseListFrame::IsSelected(const Variant& key) const {
    return selection_ && selection_->Contains(key);
}

bool TBaseListFrame::CanSelectKey(const Variant& key) const {
    // Without a handler every key may be selected; the handler sees true and has to clear it to
    // refuse.
    bool can = true;
    if (onCanSelect_) onCanSelect_(key, can);
    return can;
}

void TBaseListFrame::AddKey(const Variant& key) {
    selection_->Add(key);
    selectionListStale_ = true;
}

void TBaseListFrame::ToggleKey(const Variant& key) {
    // Remove answers false when the key was not selected, and in that case it is added. The
    // selection must exist, as for AddKey.
    if (!selection_->Remove(key)) selection_->Add(key);
    selectionListStale_ = true;
}

void TBaseListFrame::ClearSelection() {
    if (!selection_) return;
    selection_->Clear();
    spareKeys_ = {};
    spareIntegers_ = {};
    selectionListStale_ = true;
    DBGridEh1->Invalidate();
}

// Replaces the whole selection by the records lo to hi, counted from 1 with both ends included; hi
// = -1 takes all records. Integer keys are tried first, and other keys go through variants.
void TBaseListFrame::SelectRecords(int lo, int hi) {
    // Shift ranges over a long list come one after another: each walks into the memory of the
    // selection the one before replaced instead of fresh pages, and an empty selection lends its own.
    const bool empty = selection_->Count() == 0;
    std::vector<std::int64_t> integers =
        empty ? selection_->ReleaseIntegerStorage() : std::move(spareIntegers_);
    std::uint16_t type = varEmpty;
    if (WalkIntegerKeys(lo, hi, integers, type)) {
        if (onCanSelect_) {
            // In place and in order, as SelectableKeys.
            std::size_t n = 0;
            // The write position never passes the read position, so no key is overwritten before
            // it was asked about. If the second of three keys is refused, the third moves to its
            // place and the length becomes 2.
            for (const std::int64_t key : integers)
                if (CanSelectKey(KeySet::IntegerKey(key, type))) integers[n++] = key;
            integers.resize(n);
        }
        // The set hands back the storage of the selection just replaced, which the next range will
        // fill.
        spareIntegers_ = selection_->AssignIntegers(std::move(integers), type);
    } else {
        // The integer buffer is put back for a later try, and the variant buffer goes through the
        // same exchange.
        spareIntegers_ = std::move(integers);
        std::vector<Variant> storage = empty ? selection_->ReleaseStorage() : std::move(spareKeys_);
        spareKeys_ = selection_->Assign(SelectableKeys(WalkKeys(lo, hi, std::move(storage))));
    }
    selectionListStale_ = true;
}

std::vector<Variant> TBaseListFrame::SelectableKeys(std::vector<Variant> keys) const {
    // In place and in order: the owner's OnCanSelect is asked from the first key to the last.
    std::size_t n = 0;
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (CanSelectKey(keys[i])) {
            // Moving an element onto itself could leave it empty, so the move waits until a
            // refused key has opened a gap.
            if (n != i) keys[n] = std::move(keys[i]);
            ++n;
        }
    keys.resize(n);
    return keys;
}

// nullptr for a dataset of another kind; WalkKeys then has to step through it with the cursor.
const Recordset* TBaseListFrame::KeyRecordset() const {
    auto* ado = dynamic_cast<TADODataSet*>(dsData->DataSet());
    return ado ? ado->Recordset().get() : nullptr;
}

// The result points into the member walkBookmarks_ and holds until the next call fills it again.
std::span<const std::uint32_t> TBaseListFrame::WalkBookmarks(const Recordset& rs, int lo, int hi) const {
    // The dataset's records are the rows of its recordset's view, RecNo its position there.
    rs.ViewBookmarks(walkBookmarks_);
    if (hi < 0) {
        // Every record in the order of the rows, whatever the sort.
        if (!rs.Sort().empty()) std::sort(walkBookmarks_.begin(), walkBookmarks_.end());
        return walkBookmarks_;
    }
    const std::size_t count = walkBookmarks_.size();
    // Record numbers count from 1, positions from 0: records 3 to 5 of 10 become positions 2 up to
    // 5, three bookmarks. A lo below 1 starts at the first record, and a hi beyond the end is cut
    // to the count.
    const std::size_t first = static_cast<std::size_t>(std::max(lo, 1)) - 1;
    const std::size_t end = std::min(count, static_cast<std::size_t>(hi));
    if (first >= end) return {};
    return std::span<const std::uint32_t>(walkBookmarks_).subspan(first, end - first);
}

namespace {
// The variant type of the keys an integer column gives (SmallInt, UnsignedTinyInt, Integer, BigInt);
// varEmpty for another column.
std::uint16_t IntegerKeyType(ColumnType type) {
    switch (type) {
        case ColumnType::SmallInt:
        case ColumnType::UnsignedTinyInt:
            return varSmallint;
        case ColumnType::Integer:
            return varInteger;
        case ColumnType::BigInt:
            return varInt64;
        default:
            return varEmpty;
    }
}
}  // namespace

int TBaseListFrame::IntegerKeyColumn(const Recordset& rs, std::uint16_t& type) const {
    // A key of several fields is an array and cannot be held as one integer. On -1 the caller's
    // type is left untouched.
    if (keyFields_.Count() != 1) return -1;
    const int col = rs.ColumnIndex(keyFields_[0]);
    const std::uint16_t keyType = IntegerKeyType(rs.Column(col).Type);
    if (keyType == varEmpty) return -1;
    type = keyType;
    return col;
}

// false tells the caller to read the keys as variants instead; out is not to be used then.
bool TBaseListFrame::WalkIntegerKeys(int lo, int hi, std::vector<std::int64_t>& out,
                                     std::uint16_t& type) const {
    out.clear();
    TDataSet* ds = dsData->DataSet();
    if (!ds || !ds->Active() || ds->IsEmpty() || lookField_.empty()) return false;
    const Recordset* rs = KeyRecordset();
    if (!rs) return false;
    const int col = IntegerKeyColumn(*rs, type);
    if (col < 0) return false;
    // A range, or an unsorted view, is gathered straight in view order, with "all" turned into 1
    // up to the largest int. A sorted view read as a whole takes the longer way below, because its
    // records are wanted in row order.
    if (hi >= 0 || rs->Sort().empty())
        return rs->GatherIntegers(col, hi < 0 ? 1 : lo, hi < 0 ? std::numeric_limits<int>::max() : hi, out);
    // Every record in the order of the rows of a sorted view.
    const std::span<const std::uint32_t> bookmarks = WalkBookmarks(*rs, lo, hi);
    out.resize(bookmarks.size());
    if (rs->IntColumn(col).Gather(bookmarks, out.data())) return true;
    out.clear();
    return false;
}

std::vector<Variant> TBaseListFrame::WalkKeys(int lo, int hi, std::vector<Variant> storage) const {
    std::vector<Variant> keys = std::move(storage);
    // Clearing a vector keeps its memory, which is the point of passing the old storage in.
    keys.clear();
    TDataSet* ds = dsData->DataSet();
    if (!ds || !ds->Active() || ds->IsEmpty() || lookField_.empty() || keyFields_.Count() == 0) return keys;
    const bool all = hi < 0;
    if (const Recordset* rs = KeyRecordset()) {
        // Read by bookmark: no cursor moves, neither the dataset's nor one of a clone.
        const std::vector<int> cols = KeyColumns(*rs);
        const std::span<const std::uint32_t> bookmarks = WalkBookmarks(*rs, lo, hi);
        keys.reserve(bookmarks.size());
        if (cols.size() == 1) {
            for (const std::uint32_t bookmark : bookmarks) keys.push_back(rs->ValueAt(bookmark, cols[0]));
            return keys;
        }
        for (const std::uint32_t bookmark : bookmarks) {
            std::vector<Variant> parts;
            parts.reserve(cols.size());
            for (const int col : cols) parts.push_back(rs->ValueAt(bookmark, col));
            keys.push_back(Variant::ArrayOf(std::move(parts)));
        }
        return keys;
    }
    // Without a recordset the dataset's own cursor has to walk, so the guard holds the controls
    // still and brings it back afterwards.
    const TWalkGuard walk(ds);
    if (all)
        ds->First();
    else
        ds->SetRecNo(lo);
    while (!ds->Eof()) {
        // Tested before the key is read, so record hi is the last one taken.
        if (!all && ds->RecNo() > hi) break;
        keys.push_back(KeyValue());
        ds->Next();
    }
    return keys;
}

std::vector<Variant> TBaseListFrame::AllKeys() const {
    return WalkKeys(1, -1);
}

std::vector<Variant> TBaseListFrame::ViewKeys() const {
    // The largest int also covers all records, but as it is not negative the walk keeps the order
    // of the view; AllKeys passes -1 and gets row order.
    return WalkKeys(1, std::numeric_limits<int>::max());
}

void TBaseListFrame::ValidateSelection() {
    if (!multiSelect_ || !selection_) return;
    TDataSet* ds = dsData->DataSet();
    // With the data closed or no key field there is nothing to compare against, so the selection
    // is emptied.
    if (!ds || !ds->Active() || lookField_.empty()) {
        ClearSelection();
        return;
    }
    if (selection_->Count() == 0) return;
    // One pass over the rows instead of a locate per selected key, each row's key looked up among the
    // selected ones without regard to case, as Locate compares. The earliest of equal selected keys
    // stands for all of them.
    const std::size_t count = static_cast<std::size_t>(selection_->Count());
    // Both lists run parallel to the selected keys by position: present is filled from the rows,
    // drop collects the verdicts.
    std::vector<bool> present(count, false);
    std::vector<bool> drop(count, false);
    bool any = false;
    const Recordset* rs = KeyRecordset();
    std::uint16_t columnType = varEmpty;
    const std::uint16_t type = selection_->IntegerType();
    // The typed way needs integers on both sides; a selection holding other keys, or a key column
    // of another type, takes the general way.
    const int col = rs && type != varEmpty ? IntegerKeyColumn(*rs, columnType) : -1;
    if (col >= 0) {
        // Integers on both sides: the rows' keys are looked up straight from the typed column (a null
        // one is no integer), and no variant is made unless OnCanSelect asks for one.
        const Recordset::IntCells cells = rs->IntColumn(col);
        for (const std::uint32_t bookmark : WalkBookmarks(*rs, 1, -1)) {
            if (cells.IsNull(bookmark)) continue;
            const int at = selection_->IndexOfInteger(cells[bookmark]);
            if (at >= 0) present[static_cast<std::size_t>(at)] = true;
        }
        const std::vector<std::int64_t>& old = selection_->Integers();
        // From the last key to the first, as owners' OnCanSelect may count on.
        for (std::size_t i = count; i-- > 0;) {
            // Rows mark just the earliest of equal keys. With 7 selected twice, a row with 7 marks
            // position 0; position 1 is unmarked, looks up 0 and is kept as well.
            const int first = present[i] ? static_cast<int>(i) : selection_->IndexOfInteger(old[i]);
            drop[i] = !present[static_cast<std::size_t>(first)] ||
                      (onCanSelect_ && !CanSelectKey(KeySet::IntegerKey(old[i], type)));
            any = any || drop[i];
        }
    } else {
        const std::vector<Variant>& old = selection_->Values();
        // Without a text among the selected keys, case changes nothing: the selection itself answers.
        std::function<bool(const Variant&)> holdsText = [&](const Variant& v) {
            return v.IsText() ||
                   (v.IsArray() && std::any_of(v.Elements().begin(), v.Elements().end(), holdsText));
        };
        std::optional<KeySet> folded;
        if (std::any_of(old.begin(), old.end(), holdsText)) {
            // The folded set takes the keys in the same order, so its positions fit present and
            // drop. A selected "ab" is then found by a row that now reads "AB".
            folded.emplace(true);
            folded->Assign(old);
        }
        const KeySet& selected = folded ? *folded : *selection_;
        for (const Variant& k : AllKeys()) {
            const int at = selected.IndexOf(k);
            if (at >= 0) present[static_cast<std::size_t>(at)] = true;
        }
        for (std::size_t i = count; i-- > 0;) {
            const int first = selected.IndexOf(old[i]);
            // The owner is asked only about keys that still have a row.
            drop[i] = !present[static_cast<std::size_t>(first)] || !CanSelectKey(old[i]);
            any = any || drop[i];
        }
    }
    if (!any) return;
    // Removed together at the end, since taking keys out inside the loop would shift the positions
    // it works with.
    selection_->RemoveFlagged(drop);
    selectionListStale_ = true;
}

void TBaseListFrame::SelectColumnCellParams(TObject*, bool, TColCellParamsEh& Params) {
    Params.CheckState = IsSelected(KeyValue()) ? cbChecked : cbUnchecked;
}

void TBaseListFrame::GridMouseDown(TObject*, TMouseButton Button, TShiftState Shift, int X, int Y) {
    TDataSet* ds = dsData->DataSet();
    // A press remembered from before must not pair with the release of this one.
    titlePressCol_ = -1;
    if (!multiSelect_ || !selection_ || !ds || !ds->Active() || ds->IsEmpty()) return;
    const TGridCoord cell = DBGridEh1->MouseCoord(X, Y);
    // The indicator takes grid column 0 when it is shown, so data columns start one further right.
    const int firstCol = (DBGridEh1->Options() & dgIndicator) ? 1 : 0;
    if (cell.X < firstCol) return;
    const int colIndex = cell.X - firstCol;
    if (cell.Y == 0 && (DBGridEh1->Options() & dgTitles)) {
        // A press on a title is just remembered; GridMouseUp acts if the release falls on the same
        // title.
        if (Button == TMouseButton::mbLeft) titlePressCol_ = colIndex;
        return;
    }
    if (cell.Y <= 0) return;
    TColumnEh* column =
        colIndex < DBGridEh1->Columns()->Count() ? DBGridEh1->Columns()->Items(colIndex) : nullptr;
    const bool onSelect = column && SameText(column->FieldName(), kSelectField);
    // The row comes from the dataset's current record, not from cell.Y, and KeyValue below reads
    // that same record.
    const int r = ds->RecNo();
    const TShiftState keys = Shift & (ssShift | ssCtrl | ssAlt);
    const bool left = Button == TMouseButton::mbLeft;
    // A press in the select column toggles the row whatever the button or modifier and leaves the
    // anchor alone. A Ctrl click elsewhere toggles too, but makes its row the new anchor.
    if (onSelect || (left && keys == ssCtrl)) {
        if (!onSelect) anchor_ = r;
        const Variant key = KeyValue();
        if (CanSelectKey(key)) ToggleKey(key);
    } else if (left && (Shift & ssShift)) {
        // The first Shift click has no range yet: it sets the anchor and leaves the selection as
        // it was.
        if (anchor_ == -1) {
            anchor_ = r;
            return;
        }
        // With the anchor on 8, a Shift click on 5 selects 5 to 8. The anchor stays on 8, so the
        // next Shift click measures from there again.
        const int lo = std::min(r, anchor_), hi = std::max(r, anchor_);
        SelectRecords(lo, hi);
    } else if (!left) {
        // Another button outside the select column ends the range but keeps the selection, so a
        // menu opened with it still has the selected rows to work on.
        anchor_ = -1;
        return;
    } else {
        // A plain click moves the anchor even if the key is refused. It then replaces the
        // selection, or toggles the one row when multiSelectEx_ is set.
        anchor_ = r;
        const Variant key = KeyValue();
        if (!CanSelectKey(key)) return;
        if (multiSelectEx_) {
            ToggleKey(key);
        } else {
            ClearSelection();
            AddKey(key);
        }
    }
    DBGridEh1->Invalidate();
}

void TBaseListFrame::GridMouseUp(TObject*, TMouseButton Button, TShiftState, int X, int Y) {
    const int pressed = titlePressCol_;
    titlePressCol_ = -1;
    if (pressed < 0 || Button != TMouseButton::mbLeft || !multiSelect_) return;
    const TGridCoord cell = DBGridEh1->MouseCoord(X, Y);
    const int firstCol = (DBGridEh1->Options() & dgIndicator) ? 1 : 0;
    // The release must fall on the title that was pressed, so sliding off it cancels the click.
    if (cell.Y != 0 || cell.X - firstCol != pressed || pressed >= DBGridEh1->Columns()->Count()) return;
    // The select-all title is matched by its exact name, unlike the other lookups.
    if (DBGridEh1->Columns()->Items(pressed)->FieldName() != kSelectField) return;
    SelectAllClick();
}

void TBaseListFrame::SelectAllClick() {
    anchor_ = -1;
    // One selected key is enough to make the click clear; all records are taken only from an empty
    // selection.
    if (selection_->Count() > 0) {
        ClearSelection();
    } else {
        SelectRecords(1, -1);
    }
    DBGridEh1->Invalidate();
}

// ---- Actions --------------------------------------------------------------------------------------

Variant TBaseListFrame::FirstSelectedOrCurrent() const {
    // Opening and editing use this form: with nothing ticked they work on the current row.
    if (multiSelect_ && selection_ && selection_->Count() > 0) return selection_->First();
    return KeyValue();
}

Variant TBaseListFrame::FirstSelectedOrNone() const {
    // Deleting and the three verification actions use this form: in multiple selection with
    // nothing ticked the key is null and RunEditEvent does nothing, so the current row is not hit
    // by accident.
    if (multiSelect_) return (selection_ && selection_->Count() > 0) ? selection_->First() : NullVariant;
    return KeyValue();
}

void TBaseListFrame::RunEditEvent(const TEditNodeEvent& event, const Variant& key) {
    if (!event || VarIsNullOrEmpty(key)) return;
    // The event answers whether something changed. Only then is the list reloaded, and the key is
    // passed on so the cursor returns to that record or near its old place.
    if (event(key)) RefreshData(key);
}

void TBaseListFrame::acAddExecute(TObject*) {
    if (!onAddNode_) return;
    // The handler may write the new record's key here, and the refresh goes to it. If it stays
    // null, the refresh keeps to the current row.
    Variant node = NullVariant;
    if (onAddNode_(node)) RefreshData(node);
}

void TBaseListFrame::acOpenExecute(TObject*) {
    const Variant key = FirstSelectedOrCurrent();
    // The answer is ignored, since opening a record does not call for a reload.
    if (onOpenNode_ && !VarIsNullOrEmpty(key)) onOpenNode_(key);
}

void TBaseListFrame::acEditExecute(TObject*) {
    RunEditEvent(onEditNode_, FirstSelectedOrCurrent());
}
void TBaseListFrame::acDelExecute(TObject*) {
    RunEditEvent(onDelNode_, FirstSelectedOrNone());
}
void TBaseListFrame::acVerifyExecute(TObject*) {
    RunEditEvent(onVerifyNode_, FirstSelectedOrNone());
}
void TBaseListFrame::acUndoExecute(TObject*) {
    RunEditEvent(onUndoNode_, FirstSelectedOrNone());
}
void TBaseListFrame::acUnVerifyExecute(TObject*) {
    RunEditEvent(onUnVerifyNode_, FirstSelectedOrNone());
}
void TBaseListFrame::acRefreshExecute(TObject*) {
    RefreshList();
}

void TBaseListFrame::acFindExecute(TObject*) {
    FindInGrid(DBGridEh1);
}

void TBaseListFrame::acCloseExecute(TObject*) {
    if (TCustomForm* form = ParentForm()) form->Close();
}

void TBaseListFrame::acSelectUpdate(TObject* Sender) {
    auto* action = dynamic_cast<TCustomAction*>(Sender);
    if (!action) return;
    TDataSet* ds = dsData->DataSet();
    // An action without a handler stays disabled. In multiple selection a ticked row is required
    // as well, whereas find, further down, needs just a record.
    action->SetEnabled(ds && ds->Active() && !ds->IsEmpty() && static_cast<bool>(action->OnExecute()) &&
                       (!multiSelect_ || (selection_ && selection_->Count() > 0)));
}

void TBaseListFrame::acFindUpdate(TObject* Sender) {
    auto* action = dynamic_cast<TCustomAction*>(Sender);
    if (!action) return;
    TDataSet* ds = dsData->DataSet();
    action->SetEnabled(ds && ds->Active() && !ds->IsEmpty() && static_cast<bool>(action->OnExecute()));
}

void TBaseListFrame::GridListDblClick(TObject*) {
    const TPoint p = DBGridEh1->MousePos();
    const TGridCoord cell = DBGridEh1->MouseCoord(p.X, p.Y);
    const int firstRow = (DBGridEh1->Options() & dgTitles) ? 1 : 0;
    // A double click on the title row or outside the cells does nothing.
    if (cell.X < 0 || cell.Y < firstRow) return;
    // An item linked to an action runs that action; an unlinked one runs its own click handler,
    // and if it has none the frame's action steps in.
    auto run = [](TMenuItem* item, TAction* fallback) {
        if (item->Action())
            item->Action()->Execute();
        else if (item->OnClick())
            item->OnClick()(item);
        else
            fallback->Execute();
    };
    if (NacEdit->Default()) run(NacEdit, acEdit);
    if (NacOpen->Default()) run(NacOpen, acOpen);
}

// ---- Presentation ---------------------------------------------------------------------------------

void TBaseListFrame::DBGridEh1GetCellParams(TObject*, TColumnEh* Column, TFont* AFont, TColor& Background,
                                            TGridDrawState State) {
    TDataSet* ds = DBGridEh1->DataSet();
    const bool active = ds && ds->Active();
    bool selected;
    // In multiple selection the highlight follows the selected keys and not the grid's own focus.
    // The count is tested first so that an empty selection costs no key reading per cell.
    if (multiSelect_)
        selected = selection_ && selection_->Count() > 0 && IsSelected(KeyValue());
    else
        selected = (State & gdSelected) && active && !ds->IsEmpty();
    Background = DisplayColour(kRowColourOffset);
    if (selected) {
        Background = DisplayColour(kSelectionColourOffset);
        if (Column && SameText(Column->FieldName(), kSerialField)) AFont->SetStyle(AFont->Style() | fsBold);
    } else if (active && ds->RecNo() % 2 == 0) {
        Background = DisplayColour(kAlternateColourOffset);
    }
    AFont->SetColor(clBlack);
    if (verifyEnabled_ && active && !ds->IsEmpty())
        if (TField* state = ds->FindField(kStateField)) {
            // Read as an integer, a null is 0 (not verified).
            int code = 0;
            // States 0, 2, 3, 4 and 5 get the pending colour; 1 stays black. A text that is no
            // number fails the conversion and stays black too.
            if ((state->IsNull() || TryStrToInt(state->AsString(), code)) && code >= 0 && code <= 5 &&
                code != 1)
                AFont->SetColor(DisplayColour(kPendingColourOffset));
        }
}

void TBaseListFrame::DBGridEh1DrawColumnCell(TObject*, const TRect& Rect, int, TColumnEh* Column,
                                             TGridDrawState) {
    if (!Column) return;
    TGridCanvas* canvas = DBGridEh1->Canvas();
    TRect cell = Rect;
    int hMargin = 2;
    // The raised edge takes one pixel from each side, and the margin drops from 2 to 1 to match,
    // so the text starts at the same distance from the column's edge.
    if (DBGridEh1->OptionsEh() & dghData3D) {
        cell = {Rect.Left + 1, Rect.Top + 1, Rect.Right - 1, Rect.Bottom - 1};
        hMargin = 1;
    }
    const int vMargin = DBGridEh1->Flat() ? hMargin - 1 : hMargin;
    if (Column->Checkboxes()) {
        canvas->FillRect(cell);
        TRect box = cell;
        // A box of 13 is centred: a cell 30 wide from 0 gives 15 - 6 = 9 to 22. A narrower cell
        // lends its whole width, and the height is treated the same way.
        if (cell.Width() >= 13) {
            box.Left = cell.Left + cell.Width() / 2 - 6;
            box.Right = box.Left + 13;
        }
        if (cell.Height() >= 13) {
            box.Top = cell.Top + cell.Height() / 2 - 6;
            box.Bottom = box.Top + 13;
        }
        // A row the owner refuses shows a disabled, empty box, so the user sees beforehand that a
        // click will not select it.
        if (multiSelect_ && onCanSelect_ && SameText(Column->FieldName(), kSelectField) &&
            !CanSelectKey(KeyValue())) {
            canvas->DrawCheckBox(box, cbUnchecked, false, DBGridEh1->Flat());
            return;
        }
        TColCellParamsEh params;
        Column->GetColCellParams(false, params);
        canvas->DrawCheckBox(box, params.CheckState, true, DBGridEh1->Flat());
        return;
    }
    String text;
    if (SameText(Column->FieldName(), kSerialField)) {
        // The number comes from the row being painted, not from the current record; -1 leaves the
        // cell blank.
        const int recNo = DBGridEh1->PaintRecNo();
        if (recNo != -1) text = std::to_string(recNo);
    } else {
        TColCellParamsEh params;
        Column->GetColCellParams(false, params);
        text = params.Text;
    }
    canvas->FillRect(cell);
    const TRect inner{cell.Left + hMargin, cell.Top + vMargin, cell.Right - hMargin, cell.Bottom - vMargin};
    canvas->TextRect(inner, text, Column->Alignment(), Column->WordWrap() ? tfWordBreak : tfVerticalCenter);
}

void TBaseListFrame::DBGridEh1KeyDown(TObject*, Word& Key, TShiftState Shift) {
    const TShiftState keys = Shift & (ssShift | ssCtrl | ssAlt);
    const bool isC = Key == 'C' || Key == 'c';
    // Has to come before the plain copy at the end, whose test for Ctrl would match with Shift
    // held as well.
    if (keys == (ssCtrl | ssShift) && isC) {
        Clipboard()->SetAsText(RowsText());
        Key = 0;
        return;
    }
    if (SelectionKey(Key, keys)) return;
    if (!(Shift & ssCtrl) || !isC) return;
    TField* field = DBGridEh1->SelectedField();
    if (!field) return;
    // The column's text is preferred over the field's, as it is what the grid shows, for example a
    // label from its pick list.
    TColumnEh* column = DBGridEh1->Columns()->FindColumnByName(field->FieldName());
    Clipboard()->SetAsText(column ? column->DisplayText() : field->DisplayText());
}

// true means the key was used up: it is set to 0 so that the grid does not act on it again. On
// false the key and the selection are unchanged.
bool TBaseListFrame::SelectionKey(Word& Key, TShiftState keys) {
    TDataSet* ds = dsData->DataSet();
    if (!multiSelect_ || !selection_ || !ds || !ds->Active() || ds->IsEmpty()) return false;
    const bool extend = Key == VK_UP || Key == VK_DOWN || Key == VK_PRIOR || Key == VK_NEXT;
    // Shift+Home and Shift+End (with Ctrl too) extend to the first and the last row.
    const bool toEnd = Key == VK_HOME || Key == VK_END;
    if ((keys == ssShift && (extend || toEnd)) || (keys == (ssShift | ssCtrl) && toEnd)) {
        // Taken before the cursor moves: from record 5, Shift+Down selects 5 to 6, and Shift+Up
        // after that shrinks it to 5 alone.
        if (anchor_ == -1) anchor_ = ds->RecNo();
        // At least 1, so Page Up and Page Down still move in a grid too low to show a full row.
        const int page = std::max(1, DBGridEh1->VisibleRowCount());
        if (Key == VK_HOME)
            ds->First();
        else if (Key == VK_END)
            ds->Last();
        else
            ds->MoveBy(Key == VK_UP ? -1 : Key == VK_DOWN ? 1 : Key == VK_PRIOR ? -page : page);
        const int r = ds->RecNo();
        SelectRecords(std::min(r, anchor_), std::max(r, anchor_));
    } else if (keys == 0 && Key == VK_SPACE) {
        anchor_ = ds->RecNo();
        const Variant key = KeyValue();
        if (CanSelectKey(key)) ToggleKey(key);
    } else if (keys == ssCtrl && (Key == 'A' || Key == 'a')) {
        anchor_ = -1;
        SelectRecords(1, -1);
    } else {
        return false;
    }
    Key = 0;
    DBGridEh1->Invalidate();
    return true;
}

String TBaseListFrame::RowsText() {
    std::vector<TColumnEh*> columns;
    for (int i = 0; i < DBGridEh1->Columns()->Count(); ++i) {
        TColumnEh* c = DBGridEh1->Columns()->Items(i);
        // Columns without a data field, such as serial numbers and check boxes, stay out of the
        // copied text.
        if (c->Visible() && c->Field()) columns.push_back(c);
    }
    // Tabs and line breaks inside a text would split its cell when pasted.
    auto cell = [](String text) {
        for (char& ch : text)
            if (ch == '\t' || ch == '\n' || ch == '\r') ch = ' ';
        return text;
    };
    String out;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i) out += '\t';
        out += cell(columns[i]->Title()->Caption());
    }
    out += "\r\n";
    // Prints the record the dataset stands on, so the loop over selected rows has to move the
    // cursor itself rather than read by bookmark.
    auto line = [&] {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (i) out += '\t';
            out += cell(columns[i]->DisplayText());
        }
        out += "\r\n";
    };
    TDataSet* ds = dsData->DataSet();
    if (!ds || !ds->Active() || ds->IsEmpty() || columns.empty()) return out;
    // With nothing selected the current row is copied. The heading line is there in every case,
    // even for an empty dataset.
    if (!multiSelect_ || !selection_ || selection_->Count() == 0) {
        line();
        return out;
    }
    // One pass in record order; membership is a hash look-up per row.
    const TWalkGuard walk(ds);
    for (ds->First(); !ds->Eof(); ds->Next())
        if (selection_->Contains(KeyValue())) line();
    return out;
}

void TBaseListFrame::GridTitleBtnClick(TObject*, int, TColumnEh* Column) {
    if (!Column || !Column->Field()) return;
    // Read before sorting, which can leave the cursor on another record; the Locate at the end
    // goes back to it.
    const Variant key = KeyValue();
    auto* ds = dynamic_cast<TADODataSet*>(DBGridEh1->DataSet());
    if (ds && ds->Active()) {
        // A second click on the same title reverses it: an up marker gives DESC. Another column
        // takes over the present direction, so with A descending a click on B sorts B descending
        // too. Without a marker it is ASC.
        String direction = " ASC";
        for (int i = 0; i < DBGridEh1->Columns()->Count(); ++i) {
            TColumnEh* c = DBGridEh1->Columns()->Items(i);
            const TSortMarkerEh marker = c->Title()->SortMarker();
            if (marker == smNoneEh) continue;
            const bool ascending = marker == smUpEh;
            if (SameText(c->FieldName(), Column->FieldName()))
                direction = ascending ? " DESC" : " ASC";
            else
                direction = ascending ? " ASC" : " DESC";
        }
        ds->SetSort(Column->FieldName() + direction);
        // Just the clicked column keeps a marker, which the loop above relies on at the next
        // click.
        for (int i = 0; i < DBGridEh1->Columns()->Count(); ++i) {
            TColumnEh* c = DBGridEh1->Columns()->Items(i);
            c->Title()->SetSortMarker(c != Column ? smNoneEh : direction == " ASC" ? smUpEh : smDownEh);
        }
    }
    if (!VarIsNullOrEmpty(key) && ds && ds->Active()) ds->Locate(lookField_, key, loCaseInsensitive);
    DBGridEh1->Invalidate();
}

void TBaseListFrame::PopupMenuPopup(TObject* Sender) {
    // The menu's former handler runs first, so items it adds or moves are already in place when
    // the position of the line is worked out.
    if (oldPopup_) oldPopup_(Sender);
    if (!colVisibility_) return;
    TPopupMenu* menu = DBGridEh1->PopupMenu();
    if (!menu) return;
    TMenuItem* root = menu->Items();
    TMenuItem* show = FindMenuPath(root, kShowMenu, true, TNotifyEvent());
    show->SetVisible(true);
    const int p = root->IndexOf(show);
    if (p > 0) {
        // A line already there is shown again instead of adding another at each popup. With the
        // submenu in first place none is needed.
        if (root->Items(p - 1)->Caption() == "-") {
            root->Items(p - 1)->SetVisible(true);
        } else {
            auto* line = new TMenuItem(this);
            line->SetCaption("-");
            root->Insert(p, line);
        }
    }
    const TNotifyEvent toggle = MakeMethod<&TBaseListFrame::ColumnVisibilityClick>(this);
    for (int i = 0; i < DBGridEh1->Columns()->Count(); ++i) {
        TColumnEh* c = DBGridEh1->Columns()->Items(i);
        TMenuItem* entry = FindMenuPath(root, String(kShowMenu) + "|" + c->Title()->Caption(), true, toggle);
        if (!entry) continue;
        // The tag is the column's position and is written afresh at each popup, since columns may
        // have moved or gone since the last one.
        entry->SetTag(i);
        entry->SetChecked(c->Visible());
    }
}

void TBaseListFrame::ColumnVisibilityClick(TObject* Sender) {
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    if (!item || item->Tag() < 0) return;
    if (item->GetParentMenu() != DBGridEh1->PopupMenu()) return;
    const int index = static_cast<int>(item->Tag());
    // Columns may have been removed since the tag was written.
    if (index >= DBGridEh1->Columns()->Count()) return;
    if (item->Checked()) {
        // The last visible column cannot be hidden. The others are counted without the clicked
        // one, and at 0 the click is ignored.
        int visible = 0;
        for (int i = 0; i < DBGridEh1->Columns()->Count(); ++i)
            if (i != index && DBGridEh1->Columns()->Items(i)->Visible()) ++visible;
        if (visible == 0) return;
    }
    DBGridEh1->Columns()->Items(index)->SetVisible(!item->Checked());
    DBGridEh1->Invalidate();
}

void TBaseListFrame::SetZOrder(bool topMost) {
    TFrame::SetZOrder(topMost);
    if (!topMost) return;
    if (CanFocus()) SetFocus();
    // The frame's shortcuts take precedence over those of other frames on the same form.
    auto* form = dynamic_cast<TForm*>(ParentForm());
    if (!form) return;
    auto& lists = form->ActionLists();
    // Starts at 1, since a list at the front needs no move. The rotation shifts the lists before
    // it back by one: A, B, C with C the frame's own becomes C, A, B.
    for (std::size_t i = 1; i < lists.size(); ++i) {
        if (lists[i]->Owner() != this) continue;
        std::rotate(lists.begin(), lists.begin() + static_cast<std::ptrdiff_t>(i),
                    lists.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    }
}

// ---- Rules ----------------------------------------------------------------------------------------

bool ActionQualifies(const String& actName, bool verifyEnabled, int rights, const TRecordFacts& record,
                     const String& operatorId) {
    const String act = LowerCase(actName);
    // -1 stands for no state or one that is no number, and lies outside the ranges tested below
    // for deleting, undoing, verifying and copying.
    int state = -1;
    const bool hasState = !VarIsNullOrEmpty(record.State);
    if (hasState) {
        int n = 0;
        if (record.State.IsNumeric())
            state = record.State.AsInteger();
        else if (TryStrToInt(Trim(VarToStr(record.State)), n))
            state = n;
    }
    // Pending covers 2, 3 and 4: added, changed or deleted and not yet verified. 0 and 5 are not
    // pending.
    const bool pending = hasState && state > 1 && state != 5;
    if (act == "edit") {
        if (!(rights & kxRightEdit)) return false;
        return !verifyEnabled || (hasState && state != 4 && state != 5);
    }
    if (act == "delete") {
        if (!(rights & kxRightDelete)) return false;
        // With verification on just a verified record may be deleted. A missing state is -1 and is
        // refused.
        return !verifyEnabled || state == 1;
    }
    // Undoing and verifying exclude each other for one operator: the person who made the change
    // may take it back, and somebody else has to verify it. Without a modifier column both are
    // refused.
    if (act == "undo")
        return verifyEnabled && (rights & kxRightEdit) && pending && record.HasModifier &&
               record.Modifier == operatorId;
    if (act == "verify")
        return verifyEnabled && (rights & kxRightVerify) && pending && record.HasModifier &&
               record.Modifier != operatorId;
    // Copying asks for no right; with verification on, states 1 to 3 qualify.
    if (act == "copy") return !verifyEnabled || (hasState && state >= 1 && state <= 3);
    return false;
}

// The answer is an array with the number of qualifying keys at 0 and the keys from 1 on, or null
// if none qualifies. A positive upTo stops the search once that many are found; 0 or less sets no
// limit.
Variant QualifyingSelection(TBaseListFrame* frame, const String& act, const String& operatorId,
                            const TRightsOf& rightsOf, int upTo) {
    TDataSet* ds = frame->dsData->DataSet();
    if (!ds || !ds->Active() || ds->IsEmpty() || frame->LookField().empty()) return NullVariant;
    auto decide = [&](bool hasBook, const Variant& book, const Variant& state, const Variant* modifier) {
        TRecordFacts facts;
        facts.State = VarIsNullOrEmpty(state) ? NullVariant : state;
        facts.HasModifier = modifier != nullptr;
        if (modifier) facts.Modifier = Trim(VarToStr(*modifier));
        // A missing book column is passed as nullptr, which differs from a null book value.
        // Without a rights function the rights are 0, so just actions that ask for none can pass.
        const int rights = rightsOf ? rightsOf(hasBook ? &book : nullptr) : 0;
        return ActionQualifies(act, frame->VerifyEnabled(), rights, facts, operatorId);
    };
    if (!frame->MultiSelect()) {
        TField* book = ds->FindField(kBookField);
        TField* state = ds->FindField(kStateField);
        TField* modifier = ds->FindField(kModifierField);
        const Variant modifierValue = modifier ? modifier->Value() : NullVariant;
        if (!decide(book != nullptr, book ? book->Value() : NullVariant, state ? state->Value() : NullVariant,
                    modifier ? &modifierValue : nullptr))
            return NullVariant;
        // The bounds are 0 to 1, giving {1, key} for the single current row.
        Variant out = Variant::Array(0, 1);
        out[0] = 1;
        out[1] = frame->KeyValue();
        return out;
    }
    const KeySet* sel = frame->SelectedKeys();
    if (!sel || sel->Count() == 0) return NullVariant;
    auto* ado = dynamic_cast<TADODataSet*>(ds);
    // The rows of selected keys are looked up in a recordset, so multiple selection over another
    // kind of dataset gives null.
    if (!ado || !ado->Recordset()) return NullVariant;
    const Recordset& rows = *ado->Recordset();
    const int bookCol = rows.FindColumn(kBookField);
    const int stateCol = rows.FindColumn(kStateField);
    const int modifierCol = rows.FindColumn(kModifierField);
    Variant out;
    int n = 0;
    // The selected key's variant goes into the answer only when its row qualifies: the one copy made.
    auto judge = [&](std::uint32_t bookmark, const auto& key) {
        const Variant modifier = modifierCol >= 0 ? rows.ValueAt(bookmark, modifierCol) : NullVariant;
        if (!decide(bookCol >= 0, bookCol >= 0 ? rows.ValueAt(bookmark, bookCol) : NullVariant,
                    stateCol >= 0 ? rows.ValueAt(bookmark, stateCol) : NullVariant,
                    modifierCol >= 0 ? &modifier : nullptr))
            return false;
        // Made at the first hit and sized for the most that can follow. Fewer keys may qualify, so
        // readers have to go by the count at 0 and not by the bounds.
        if (n == 0) out = Variant::Array(0, upTo > 0 ? std::min(upTo, sel->Count()) : sel->Count());
        out[++n] = key();
        return true;
    };
    const auto enough = [&] { return upTo > 0 && n >= upTo; };
    const int keyCol = frame->KeyFields().Count() == 1 ? rows.FindColumn(frame->KeyFields()[0]) : -1;
    if (sel->IntegerType() != varEmpty && keyCol >= 0 && IntegerKeyType(rows.Column(keyCol).Type) != varEmpty) {
        // Integer keys of an integer column: one pass over the column, every live row in the order of
        // the rows, finds each selected key's row.
        const std::vector<std::int64_t>& keys = sel->Integers();
        const Recordset::IntCells cells = rows.IntColumn(keyCol);
        if (upTo > 0) {
            // Only how many, up to upTo: the rows in their order, each key judged on the first that
            // holds it (the earliest of a key selected twice stands for both), until enough qualify.
            std::vector<bool> judged(keys.size());
            std::vector<std::int64_t> qualified;
            for (std::uint32_t bookmark = rows.NextLiveBookmark(0); bookmark != 0 && !enough();
                 bookmark = rows.NextLiveBookmark(bookmark)) {
                if (cells.IsNull(bookmark)) continue;
                const int at = sel->IndexOfInteger(cells[bookmark]);
                if (at < 0 || judged[static_cast<std::size_t>(at)]) continue;
                judged[static_cast<std::size_t>(at)] = true;
                const std::int64_t value = keys[static_cast<std::size_t>(at)];
                if (judge(bookmark, [&] { return KeySet::IntegerKey(value, sel->IntegerType()); }))
                    qualified.push_back(value);
            }
            // Fewer than upTo: a qualifying key selected more than once counts once per selection.
            for (std::size_t q = 0; q < qualified.size() && !enough(); ++q) {
                // With 7 selected twice and 9 once, upTo 2 and 9 refused, the pass finds one key;
                // the count of 7 less 1 adds the second, and the answer holds 7 twice.
                auto more = std::count(keys.begin(), keys.end(), qualified[q]) - 1;
                for (; more > 0 && !enough(); --more)
                    out[++n] = KeySet::IntegerKey(qualified[q], sel->IntegerType());
            }
            if (n == 0) return NullVariant;
            out[0] = n;
            return out;
        }
        const std::vector<std::uint32_t> live = ado->Recordset()->Clone(true)->ViewBookmarks();
        // 0 marks a key whose row was not found; it is no valid bookmark, as the loop with
        // NextLiveBookmark also uses it for the end.
        std::vector<std::uint32_t> rowOf(keys.size(), 0);
        for (const std::uint32_t bookmark : live) {
            if (cells.IsNull(bookmark)) continue;
            const int at = sel->IndexOfInteger(cells[bookmark]);
            if (at >= 0 && rowOf[static_cast<std::size_t>(at)] == 0) rowOf[static_cast<std::size_t>(at)] = bookmark;
        }
        // The answer follows the order of the selection here, whereas the limited search above
        // gives the order of the rows.
        for (std::size_t i = 0; i < keys.size(); ++i) {
            std::uint32_t bookmark = rowOf[i];
            // A key selected twice has its row found for the earliest of the two.
            if (bookmark == 0) {
                const int earliest = sel->IndexOfInteger(keys[i]);
                if (earliest >= 0) bookmark = rowOf[static_cast<std::size_t>(earliest)];
            }
            if (bookmark != 0) judge(bookmark, [&] { return KeySet::IntegerKey(keys[i], sel->IntegerType()); });
        }
    } else {
        // Other keys through an index of the rows by the list's key fields.
        TpsADOData keyed(ado->Recordset()->Clone(true));
        keyed.SetIndexFields(frame->LookField());
        const Recordset& found = *keyed.Recordset();
        for (const Variant& key : sel->Values()) {
            if (enough()) break;
            if (keyed.Locate(key)) judge(found.Bookmark(), [&]() -> const Variant& { return key; });
        }
    }
    if (n == 0) return NullVariant;
    out[0] = n;
    return out;
}

// ---- Description ----------------------------------------------------------------------------------

void RegisterBaseListFrame() {
    static std::once_flag once;
    // Each frame's constructor calls this, so the guard lets the registration happen once, also
    // when frames are built on several threads.
    std::call_once(once, [] {
        RegisterGridClasses();
        // Static because its address is handed to the registration and has to stay valid after
        // this function returns.
        static const std::vector<String> kVerifyModeNames = {"vmUndo", "vmUnVerify"};
        RegisterClass<TBaseListFrame>("TBaseListFrame", "TFrame")
            .Creatable()
            .Prop<&TBaseListFrame::ID, &TBaseListFrame::SetID>("ID")
            .Prop<&TBaseListFrame::SortEnabled, &TBaseListFrame::SetSortEnabled>("SortEnabled")
            .Prop<&TBaseListFrame::FindEnabled, &TBaseListFrame::SetFindEnabled>("FindEnabled")
            .Prop<&TBaseListFrame::ColVisibility, &TBaseListFrame::SetColVisibility>("ColVisibility")
            .Prop<&TBaseListFrame::MultiSelect, &TBaseListFrame::SetMultiSelect>("MultiSelect")
            .Prop<&TBaseListFrame::MultiSelectEx, &TBaseListFrame::SetMultiSelectEx>("MultiSelectEx")
            .Event<&TBaseListFrame::OnCanSelect, &TBaseListFrame::SetOnCanSelect>("OnCanSelect")
            .Event<&TBaseListFrame::MultiSelectAction, &TBaseListFrame::SetMultiSelectAction>(
                "MultiSelectAction")
            .Prop<&TBaseListFrame::LookField, &TBaseListFrame::SetLookField>("LookField")
            .Event<&TBaseListFrame::OnRefresh, &TBaseListFrame::SetOnRefresh>("OnRefresh")
            .Event<&TBaseListFrame::OnAddNode, &TBaseListFrame::SetOnAddNode>("OnAddNode")
            .Event<&TBaseListFrame::OnEditNode, &TBaseListFrame::SetOnEditNode>("OnEditNode")
            .Event<&TBaseListFrame::OnDelNode, &TBaseListFrame::SetOnDelNode>("OnDelNode")
            .Event<&TBaseListFrame::OnOpenNode, &TBaseListFrame::SetOnOpenNode>("OnOpenNode")
            .Prop<&TBaseListFrame::VerifyEnabled, &TBaseListFrame::SetVerifyEnabled>("VerifyEnabled")
            .Set<&TBaseListFrame::VerifyModes, &TBaseListFrame::SetVerifyModes>("VerifyModes",
                                                                                &kVerifyModeNames)
            .Event<&TBaseListFrame::OnVerifyNode, &TBaseListFrame::SetOnVerifyNode>("OnVerifyNode")
            .Event<&TBaseListFrame::OnUndoNode, &TBaseListFrame::SetOnUndoNode>("OnUndoNode")
            .Event<&TBaseListFrame::OnUnVerifyNode, &TBaseListFrame::SetOnUnVerifyNode>("OnUnVerifyNode")
            .Prop<&TBaseListFrame::bShowSerialNO, &TBaseListFrame::SetbShowSerialNO>("bShowSerialNO");
    });
}
