/*
 * Filters a grid's data set by conditions the user enters in a dialog, deleting the rows that fail
 * instead of hiding them. FindInGrid offers the usable columns in a TSelectForm, turns its rows
 * into TFindCondition entries and passes them to FilterRows, which keeps a row only when all
 * conditions accept it. Each condition becomes a ConditionMatch, or a list of pick-list keys when
 * its column shows texts in place of stored values. Recordsets that can be changed are scanned
 * with one bit per row and lose the rejected rows in one batch; other data sets are walked
 * backwards row by row. The dialog restores the previous conditions from an ini file when shown
 * and saves them on OK, and its choosers must be filled before that.
 */
#include "ui/BaseListFrame_Select.h"

#include <bit>
#include <cctype>
#include <memory>
#include <mutex>
#include <unordered_set>

#include "base/Numbers.h"
#include "base/StrUtils.h"
#include "data/ADODataSet.h"
#include "data/DataSource.h"
#include "data/Fields.h"
#include "host/kxPubUtils.h"
#include "kx/DateTexts.h"
#include "kx/KxIni.h"
#include "kx/MsgBox.h"
#include "vcl/TypeInfo.h"

namespace {

// One condition made ready for many rows: the operator read and the value trimmed (and for dates
// stripped of "-") once.
class ConditionMatch {
  public:
    ConditionMatch(const String& value, bool isDate, const String& op) : isDate_(isDate) {
        value_ = Trim(value);
        // Without the dashes a date is a plain digit string: "2024-05-01" becomes "20240501",
        // which the text operators can compare and operators 6 and 7 can order as a number.
        if (isDate) value_ = ReplaceAll(value_, "-", "");
        // An operator that is not an integer becomes 99, which reaches the default branch of the
        // match and accepts any text, so such a condition filters nothing.
        if (!TryStrToInt(Trim(op), op_)) op_ = 99;
        // The value is converted once here. If it is not a number, number_ stays false and
        // operators 6 and 7 reject whatever they are given.
        if (op_ == 6 || op_ == 7) number_ = TryStrToFloat(value_, valueNumber_);
    }

    bool operator()(std::string_view fieldText) const {
        std::string_view field = TrimView(fieldText);
        // Declared outside the if because field may point into it until the comparison is done; a
        // narrower scope would leave the view dangling.
        String stripped;
        if (isDate_ && field.find('-') != std::string_view::npos) {
            stripped = ReplaceAll(String(field), "-", "");
            field = stripped;
        }
        const std::string_view value = value_;
        switch (op_) {
            case 0:
                return field == value;
            case 1:
                return field != value;
            case 2:
                return field.starts_with(value);
            case 3:
                return field.ends_with(value);
            case 4:
                return field.find(value) != std::string_view::npos;
            case 5:
                return field.find(value) == std::string_view::npos;
            case 6:
            case 7: {
                double a = 0;
                // A field text that is not a number, an empty one for instance, fails both
                // "greater" and "less", so its row is filtered out.
                if (!number_ || !TryStrToFloat(String(field), a)) return false;
                return op_ == 6 ? a > valueNumber_ : a < valueNumber_;
            }
            default:
                return true;
        }
    }

    // Calls fn with a test of one field text made for the operator, so that a scan over many rows
    // decides the operator once and compares the value inline; dates (whose "-" are stripped) and the
    // number operators take the general test.
    template <class Fn>
    void WithTest(Fn&& fn) const {
        // The direct tests must give the same answers as operator() for the same operator; a
        // change to the trimming or comparison there has to be repeated here.
        const std::string_view v = value_;
        // Most texts have nothing to trim: only their ends are looked at before the general trim.
        auto trim = [](std::string_view f) {
            // The cast matters: as signed chars, the bytes of non-ASCII UTF-8 text would be
            // negative and count as blank.
            const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
            return f.empty() || (!blank(f.front()) && !blank(f.back())) ? f : TrimView(f);
        };
        // Reads n bytes from both pointers with no check of its own, so callers compare the sizes
        // first.
        auto same = [](const char* a, const char* b, std::size_t n) {
            for (std::size_t i = 0; i < n; ++i)
                if (a[i] != b[i]) return false;
            return true;
        };
        auto equal = [v, same, trim](std::string_view f) {
            f = trim(f);
            return f.size() == v.size() && same(f.data(), v.data(), v.size());
        };
        auto starts = [v, same, trim](std::string_view f) {
            f = trim(f);
            return f.size() >= v.size() && same(f.data(), v.data(), v.size());
        };
        auto ends = [v, same, trim](std::string_view f) {
            f = trim(f);
            return f.size() >= v.size() && same(f.data() + f.size() - v.size(), v.data(), v.size());
        };
        // Dates have to leave before the switch, since the direct tests would compare a field text
        // that still has its dashes with a value that has lost them.
        if (isDate_) {
            fn([this](std::string_view f) { return (*this)(f); });
            return;
        }
        switch (op_) {
            case 0:
                fn(equal);
                return;
            case 1:
                fn([equal](std::string_view f) { return !equal(f); });
                return;
            case 2:
                fn(starts);
                return;
            case 3:
                fn(ends);
                return;
            default:
                fn([this](std::string_view f) { return (*this)(f); });
                return;
        }
    }

  private:
    bool isDate_;
    String value_;
    int op_ = 99;
    bool number_ = false;
    double valueNumber_ = 0;
};

}  // namespace

bool MatchCondition(const String& Value, const String& FieldText, bool IsDate, const String& Operator) {
    return ConditionMatch(Value, IsDate, Operator)(FieldText);
}

// The condition is tested against the texts the user sees, and the result lists the stored keys of
// the matching ones, each ended by ";". With texts Open and Closed, keys 0 and 1, and "equals
// Closed", it returns "1;". A text without a key adds just the ";".
String PickListKeys(TDBGridEh*, TColumnEh* Column, const String& Operator, const String& Value) {
    String keys;
    TStringList* pick = Column->PickList();
    TStringList* key = Column->KeyList();
    for (int i = 0; i < pick->Count(); ++i) {
        if (!MatchCondition(Value, pick->Strings(i), false, Operator)) continue;
        keys += (i < key->Count() ? key->Strings(i) : String()) + ";";
    }
    return keys;
}

// The closing ";" fixes the end of the key, and the character before the hit is checked for the
// start. In "1;12;" the needle "2;" is found at index 3, but the digit 1 before it shows it is the
// tail of 12, so the search goes on and ends with false.
bool KeyInPickListKeys(const String& FieldText, const String& Keys) {
    const String needle = FieldText + ";";
    for (std::size_t at = Keys.find(needle); at != String::npos; at = Keys.find(needle, at + 1)) {
        if (at == 0 || !std::isdigit(static_cast<unsigned char>(Keys[at - 1]))) return true;
    }
    return false;
}

namespace {

// A condition ready for the rows: its field, and how its text is tested (the pick-list keys, or the
// match), with the recordset column that holds the text when the field's text is that column's text.
struct Prepared {
    TField* field;
    bool pickList;
    String keys;
    ConditionMatch match;
    // Stays -1 when the text has to be read through the field, which means moving the data set's
    // cursor to each row.
    int textColumn = -1;

    bool Keeps(std::string_view text) const {
        return pickList ? KeyInPickListKeys(String(text), keys) : match(text);
    }
};

// Clears the marks of the marked rows whose text fails test, sixty-four rows at a time.
template <class Test>
void KeepMarked(const Recordset::TextCells cells, Recordset::RowMarks& marks, Test test) {
    for (std::size_t w = 0; w < marks.size(); ++w) {
        std::uint64_t kept = marks[w];
        // Visits just the set bits, lowest first, as bits &= bits - 1 clears the lowest one. The
        // loop runs on a copy, so clearing marks in kept does not disturb it.
        for (std::uint64_t bits = kept; bits != 0; bits &= bits - 1) {
            const auto bit = static_cast<unsigned>(std::countr_zero(bits));
            // Bookmarks count from 1 and bits from 0: bit 3 of word 2 is bookmark 64 * 2 + 3 + 1 =
            // 132. Marked and Unmark do the reverse, 131 / 64 = 2 and 131 % 64 = 3.
            const auto bookmark = static_cast<std::uint32_t>(64 * w + bit + 1);
            // A failed test gives 1, which is shifted to the row's bit and cleared; a passed one
            // gives 0 and changes nothing.
            kept &= ~(std::uint64_t{!test(cells[bookmark])} << bit);
        }
        marks[w] = kept;
    }
}

// The bookmark must be at least 1 and within the marks: 0 would wrap around in the subtraction and
// index far outside the vector.
bool Marked(const Recordset::RowMarks& marks, std::uint32_t bookmark) {
    return (marks[(bookmark - 1) / 64] >> ((bookmark - 1) % 64)) & 1;
}

void Unmark(Recordset::RowMarks& marks, std::uint32_t bookmark) {
    marks[(bookmark - 1) / 64] &= ~(std::uint64_t{1} << ((bookmark - 1) % 64));
}

bool IsTextColumn(ColumnType t) {
    return t == ColumnType::String || t == ColumnType::WString || t == ColumnType::Guid ||
           t == ColumnType::Binary;
}

}  // namespace

// Returns the number of rows deleted. Without conditions no row is rejected and the result is 0.
int FilterRows(TDBGridEh* Grid, TDataSet* DataSet, const std::vector<TFindCondition>& Conditions) {
    auto* ado = dynamic_cast<TADODataSet*>(DataSet);
    Recordset* rs = ado && ado->Active() ? ado->Recordset().get() : nullptr;
    // Fields and pick-list keys are resolved once: they do not change from row to row.
    std::vector<Prepared> prepared;
    prepared.reserve(Conditions.size());
    for (const TFindCondition& c : Conditions) {
        Prepared p{DataSet->FieldByName(c.Column->FieldName()),
                   c.Column->PickList()->Count() > 0,
                   {},
                   ConditionMatch(c.Value, c.IsDate, c.Operator)};
        // Looked up by the displayed text once; from here on the rows are tested by their stored
        // key, and the match of this condition is no longer consulted.
        if (p.pickList) p.keys = PickListKeys(Grid, c.Column, c.Operator, c.Value);
        // A text field of a recordset reads its column's text as it is: the column is scanned directly.
        const int col = p.field->FieldNo() - 1;
        if (rs && dynamic_cast<TStringField*>(p.field) && col >= 0 && col < rs->ColumnCount() &&
            IsTextColumn(rs->Column(col).Type))
            p.textColumn = col;
        prepared.push_back(std::move(p));
    }
    int deleted = 0;
    // The row-by-row walk below starts at the last row and goes towards BOF, so this has to come
    // before it.
    DataSet->Last();
    DataSet->DisableControls();
    ShowWaitForm("正在努力为您筛选数据，请稍候...");
    try {
        if (rs && !rs->ReadOnly() && !DataSet->IsEmpty()) {
            // A condition at a time over the rows still in, marked by row: each scan looks only at the
            // survivors of the ones before, in the rows' own order, and the rejected rows go in one batch.
            const std::uint32_t first = rs->BookmarkAt(1);
            const Recordset::RowMarks all = rs->ViewRowMarks();
            // kept starts as the whole view and only loses bits, while all remains as it was, so
            // the difference of the two is exactly the rows to delete.
            Recordset::RowMarks kept = all;
            for (const Prepared& p : prepared) {
                if (p.textColumn >= 0) {
                    const Recordset::TextCells cells = rs->TextColumn(p.textColumn);
                    if (p.pickList) {
                        KeepMarked(cells, kept,
                                   [&](std::string_view t) { return KeyInPickListKeys(String(t), p.keys); });
                    } else {
                        p.match.WithTest([&](auto test) { KeepMarked(cells, kept, test); });
                    }
                } else {
                    // The field's text through the data set, row by row in the view's order.
                    for (const std::uint32_t bm : rs->ViewBookmarks()) {
                        // Rows an earlier condition has rejected are passed over before the cursor
                        // moves, which saves the costly part of this path.
                        if (!Marked(kept, bm)) continue;
                        DataSet->GotoBookmark(TBookmark{bm});
                        if (!p.Keeps(p.field->AsString())) Unmark(kept, bm);
                    }
                }
            }
            Recordset::RowMarks rejected(all.size());
            std::size_t rejectedCount = 0;
            for (std::size_t w = 0; w < all.size(); ++w) {
                // Limited to the rows of the view: a bit that was not set in all cannot become a
                // deletion. For all = 1011 and kept = 0010 the rejected bits are 1001, which
                // popcount counts as two rows.
                rejected[w] = all[w] & ~kept[w];
                rejectedCount += static_cast<std::size_t>(std::popcount(rejected[w]));
            }
            rs->DeleteMarkedRows(rejected);
            deleted = static_cast<int>(rejectedCount);
            // Where the walk from the last row backwards would have left the cursor: on the first row,
            // at BOF when that row stayed.
            DataSet->Resync();
            if (Marked(kept, first))
                DataSet->First();
            else
                DataSet->SetRecNo(1);
        } else {
            // Prior on the first row sets BOF, which ends the walk when that row is kept.
            while (!DataSet->Bof() && !DataSet->IsEmpty()) {
                bool keep = true;
                for (const Prepared& p : prepared) {
                    keep = p.Keeps(p.field->AsString());
                    if (!keep) break;
                }
                if (keep) {
                    DataSet->Prior();
                    continue;
                }
                // Read before the delete, which moves the cursor. After deleting row 5 the old row
                // 6 is number 5 and already tested, so the walk continues at 4; after row 1
                // nothing is left to test.
                const int recNo = DataSet->RecNo();
                DataSet->Delete();
                ++deleted;
                // The cursor stands on the following row after a delete; the walk goes on with the
                // previous.
                if (recNo <= 1) break;
                DataSet->SetRecNo(recNo - 1);
            }
        }
    } catch (...) {
        // Controls and wait form are restored before the exception goes on; otherwise the grid
        // would stay frozen behind the wait window. Rows already deleted are not brought back.
        DataSet->EnableControls();
        CloseWaitForm();
        throw;
    }
    DataSet->EnableControls();
    ShowWaitForm("筛选数据成功");
    CloseWaitForm();
    return deleted;
}

// ---- TSelectForm -------------------------------------------------------------------------------------

namespace {

const char* const kSection = "LastSelect";

// The code is what the operator chooser returns as its value, and ConditionMatch reads it back as
// an integer. Both sides have to agree on the numbers.
struct OperatorItem {
    const char* text;
    const char* code;
};
// Position counts as well as code: the blank entry, whose 99 accepts any row, must stay first and
// "equals" second, because ConfigureRow preselects index 1.
const OperatorItem kStringOperators[] = {{"", "99"},      {"等于", "0"}, {"不等于", "1"}, {"开头是", "2"},
                                         {"结尾是", "3"}, {"包含", "4"}, {"不包含", "5"}};
// Used for numbers and dates alike, with the same first two entries as the list for strings.
const OperatorItem kOrderedOperators[] = {
    {"", "99"}, {"等于", "0"}, {"不等于", "1"}, {"大于", "6"}, {"小于", "7"}};

String Num(int n) {
    return std::to_string(n);
}

bool IsNumberField(TFieldType t) {
    return t == ftSmallint || t == ftInteger || t == ftFloat || t == ftLargeint || t == ftBCD ||
           t == ftFMTBcd;
}

bool IsDateField(TFieldType t) {
    return t == ftDate || t == ftTime || t == ftDateTime;
}

}  // namespace

TSelectForm::TSelectForm(TComponent* owner) : TBaseDialogForm(owner) {
    static std::once_flag once;
    // Registration is global to the program, so it runs once however many dialogs are created, and
    // before UseResource asks for the form's resource.
    std::call_once(once, [] {
        RegisterRxClasses();
        RegisterClass<TSelectForm>("TSelectForm", "TBaseDialogForm");
    });
    UseResource("TSelectForm");
    Handler<&TSelectForm::FormCreate>("FormCreate");
    Handler<&TSelectForm::FormShow>("FormShow");
    Handler<&TSelectForm::ToolButton1Click>("ToolButton1Click");
    Handler<&TSelectForm::BBtnOKClick>("BBtnOKClick");
    Publish(PanelMiddle, "PanelMiddle");
    Publish(ToolButton1, "ToolButton1");
    // Component names count from 1 and the arrays from 0, so "zd3" is bound to zd[2]. The methods
    // below take the 1-based row number too.
    for (int n = 1; n <= kMaxRows; ++n) {
        Handler<&TSelectForm::zdChange>("zd" + Num(n) + "Change");
        Publish(zd[n - 1], "zd" + Num(n));
        Publish(tj[n - 1], "tj" + Num(n));
        Publish(Edit[n - 1], "Edit" + Num(n));
        Publish(cEdit[n - 1], "cEdit" + Num(n));
        Publish(dEdit[n - 1], "dEdit" + Num(n));
    }
}

void TSelectForm::FormCreate(TObject* Sender) {
    TBaseDialogForm::FormCreate(Sender);
    PanelHead->SetVisible(false);
    rowCount_ = 1;
    // The height for a single condition row; Grow adds 30 for further ones.
    SetHeight(150);
}

// fieldKinds_ runs parallel to the items of the field choosers. A row with no field chosen, or one
// beyond the list, is treated as a string.
String TSelectForm::KindOfRow(int n) const {
    const int item = zd[n - 1]->ItemIndex();
    if (item < 0 || item >= static_cast<int>(fieldKinds_.size())) return "string";
    return fieldKinds_[item];
}

// Fits a row to its chosen field: it refills the operators, which discards the one picked before,
// and shows one of the three editors. The visible editor later tells FormShow and BBtnOKClick
// which kind of value the row holds.
void TSelectForm::ConfigureRow(int n) {
    const String kind = KindOfRow(n);
    TkxComboBoxValue* ops = tj[n - 1];
    ops->Clear();
    if (kind == "string") {
        for (const OperatorItem& op : kStringOperators) ops->AddItemValue(op.text, op.code);
    } else {
        for (const OperatorItem& op : kOrderedOperators) ops->AddItemValue(op.text, op.code);
    }
    ops->SetItemIndex(1);
    Edit[n - 1]->SetVisible(kind == "string");
    cEdit[n - 1]->SetVisible(kind == "number");
    dEdit[n - 1]->SetVisible(kind == "date");
    if (kind == "date") {
        // The accounting date is the starting value, and it remains when FormShow finds a saved
        // date it cannot convert.
        dEdit[n - 1]->SetDateTime(GetAccountingDate());
        dEdit[n - 1]->SetShowCheckbox(true);
        dEdit[n - 1]->SetChecked(true);
    }
}

void TSelectForm::zdChange(TObject* Sender) {
    for (int n = 1; n <= kMaxRows; ++n)
        if (zd[n - 1] == Sender) ConfigureRow(n);
}

// Shows the text editor for the moment; ConfigureRow must follow, as it hides that editor again
// for number and date fields.
void TSelectForm::ShowRow(int n) {
    zd[n - 1]->SetVisible(true);
    tj[n - 1]->SetVisible(true);
    Edit[n - 1]->SetVisible(true);
}

void TSelectForm::Grow() {
    // Moving up by half of the added height keeps the middle of the form in place: top 300 and
    // height 150 become 285 and 180, both centred at 375.
    SetBounds(Left(), Top() - 15, Width(), Height() + 30);
}

void TSelectForm::ToolButton1Click(TObject*) {
    if (rowCount_ >= kMaxRows) return;
    const int n = ++rowCount_;
    ShowRow(n);
    ConfigureRow(n);
    Grow();
    if (rowCount_ == kMaxRows) ToolButton1->SetEnabled(false);
}

void TSelectForm::FormShow(TObject* Sender) {
    TBaseDialogForm::FormShow(Sender);
    const String file = IniFilename();
    if (!TIniFile::FileExists(file)) return;
    TkxIniFile ini(file);
    const int count = ini.ReadInteger(kSection, "iCount", 0);
    std::unordered_set<String> offered;
    // The saved conditions may come from another grid, so just those whose field this grid offers
    // are restored.
    for (int i = 0; i < zd[0]->Items()->Count(); ++i) offered.insert(zd[0]->ItemValue(i));
    // r counts the rows filled and q the entries saved. If the second of three saved fields is not
    // offered, entries 1 and 3 go to rows 1 and 2 without a gap.
    int r = 0;
    for (int q = 1; q <= count; ++q) {
        const String name = ini.ReadString(kSection, "FieldName" + Num(q), "");
        if (name.empty() || !offered.count(name)) continue;
        if (r + 1 > kMaxRows) break;
        ++r;
        rowCount_ = r;
        ShowRow(r);
        // The order is fixed: the field decides the kind, ConfigureRow then fills the operators
        // and picks the editor, and only after that can the saved operator and value be set.
        // Setting the operator earlier would lose it to the refill.
        zd[r - 1]->SetValue(name);
        ConfigureRow(r);
        tj[r - 1]->SetValue(ini.ReadString(kSection, "FieldTJ" + Num(q), "0"));
        const String value = ini.ReadString(kSection, "FieldValue" + Num(q), "");
        if (Edit[r - 1]->Visible()) {
            Edit[r - 1]->SetText(value);
        } else if (cEdit[r - 1]->Visible()) {
            cEdit[r - 1]->SetValue(StrToFloatDef(value, 0));
        } else if (dEdit[r - 1]->Visible()) {
            try {
                dEdit[r - 1]->SetDateTime(kxStrToDateTime(value));
            } catch (const Exception&) {
                // A date that does not convert leaves the accounting date.
            }
        }
        Grow();
    }
    if (rowCount_ == kMaxRows) ToolButton1->SetEnabled(false);
}

void TSelectForm::BBtnOKClick(TObject*) {
    const String file = IniFilename();
    // The conditions are remembered only when the ini file already exists; without it the dialog
    // still closes with OK and the filter runs.
    if (TIniFile::FileExists(file)) {
        TkxIniFile ini(file);
        // Entries beyond this count may remain from a longer earlier selection, but FormShow reads
        // no further than iCount.
        ini.WriteInteger(kSection, "iCount", rowCount_);
        for (int n = 1; n <= rowCount_; ++n) {
            ini.WriteString(kSection, "FieldName" + Num(n), zd[n - 1]->Value());
            ini.WriteString(kSection, "FieldTJ" + Num(n), tj[n - 1]->Value());
            String value;
            if (Edit[n - 1]->Visible())
                value = Edit[n - 1]->Text();
            else if (cEdit[n - 1]->Visible())
                value = FloatToStr(cEdit[n - 1]->Value());
            else
                value = kxDateToStr(dEdit[n - 1]->DateTime());
            ini.WriteString(kSection, "FieldValue" + Num(n), value);
        }
    }
    SetModalResult(mrOk);
}

// False means there was nothing to filter or the user did not confirm; true means the filter ran,
// even if it deleted no row.
bool FindInGrid(TDBGridEh* Grid) {
    if (!Grid || Grid->Columns()->Count() == 0) return false;
    TDataSet* ds = Grid->DataSource() ? Grid->DataSource()->DataSet() : nullptr;
    if (!ds || !ds->Active()) return false;
    ComponentPtr<TSelectForm> dlg(NewComponent<TSelectForm>(Application->MainForm()));
    // Leads from a chooser item to its grid column, as skipped columns make the two differ: with
    // columns 0, 1, 2 and 1 hidden, map is {0, 2} and item 1 stands for column 2. kinds is filled
    // in step with it.
    std::vector<int> map;
    std::vector<String>& kinds = dlg->FieldKinds();
    for (int i = 0; i < Grid->Columns()->Count(); ++i) {
        TColumnEh* column = Grid->Columns()->Items(i);
        if (!column->Visible() || column->Checkboxes()) continue;
        TField* field = ds->FindField(column->FieldName());
        if (!field) continue;
        map.push_back(i);
        const TFieldType type = field->DataType();
        // A numeric column with a pick list counts as a string, because the user enters the
        // displayed text and not the stored number.
        kinds.push_back(IsNumberField(type) && column->PickList()->Count() == 0 ? "number"
                        : IsDateField(type)                                     ? "date"
                                                                                : "string");
        for (TkxComboBoxValue* chooser : dlg->zd)
            chooser->AddItemValue(column->Title()->Caption(), column->FieldName());
    }
    // The field must be selected before ConfigureRow, which derives the kind from it. The other
    // rows are configured when they are brought into view.
    for (TkxComboBoxValue* chooser : dlg->zd) chooser->SetItemIndex(0);
    dlg->ConfigureRow(1);
    if (dlg->ShowModal() != mrOk) return false;

    std::vector<TFindCondition> conditions;
    for (int n = 1; n <= dlg->RowCount(); ++n) {
        const int item = dlg->zd[n - 1]->ItemIndex();
        // A row without a chosen field adds no condition, so it does not restrict the result.
        if (item < 0 || item >= static_cast<int>(map.size())) continue;
        TFindCondition c;
        c.Column = Grid->Columns()->Items(map[item]);
        c.Operator = dlg->tj[n - 1]->Value();
        const String& kind = kinds[item];
        if (c.Column->PickList()->Count() > 0 || kind == "string") {
            c.Value = dlg->Edit[n - 1]->Text();
        } else if (kind == "number") {
            // The plain number: the shown text has group separators that no comparison reads.
            c.Value = FloatToStr(dlg->cEdit[n - 1]->Value());
        } else {
            c.IsDate = true;
            TkxfDateTimePicker* picker = dlg->dEdit[n - 1];
            // With the picker's box unchecked the value is empty, so "equals" finds the rows whose
            // date is blank.
            c.Value = picker->Checked() ? kxDateToStr(picker->DateTime()) : String();
        }
        conditions.push_back(std::move(c));
    }
    // The conditions now hold what the filter needs. kinds refers to a vector inside the dialog
    // and must not be used after this point.
    dlg.reset();
    FilterRows(Grid, ds, conditions);
    return true;
}
