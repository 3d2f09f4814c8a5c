#pragma once
// The find dialog and the filtering of the rows a list already holds by its conditions: the match of one
// field text against a condition, the keys of the pick-list labels that match, and the backward walk that
// deletes the rows failing any condition.
#include <vector>

#include "base/Text.h"
#include "data/DataSet.h"
#include "grid/DBGridEh.h"
#include "kx/ComboBoxValue.h"
#include "kx/DateTimePicker.h"
#include "rx/CurrencyEdit.h"
#include "ui/Base_DlgForm.h"

// Operator codes: 0 equal, 1 differ, 2 begins, 3 ends, 4 contains, 5 does not contain, 6 greater and
// 7 less (both as numbers); anything else, 99 (the empty item) among them, always matches. Both texts are
// trimmed; date conditions also drop every "-" so that year-month-day dates compare as digits.
bool MatchCondition(const String& Value, const String& FieldText, bool IsDate, const String& Operator);

// The keys of the column's pick-list labels that match Value, each followed by ";" ("0;1;").
String PickListKeys(TDBGridEh* Grid, TColumnEh* Column, const String& Operator, const String& Value);

// Whether a stored key belongs to the keys PickListKeys gave: "1" is in "0;1;", not in "11;".
bool KeyInPickListKeys(const String& FieldText, const String& Keys);

struct TFindCondition {
    TColumnEh* Column = nullptr;  // its field and, when it has one, its pick list
    String Operator;              // operator code text
    String Value;
    bool IsDate = false;
};

// Walks the dataset from its last row backwards and deletes every row that fails a condition (the first
// failing one decides), with its controls disabled and the wait window up. Returns the rows deleted.
int FilterRows(TDBGridEh* Grid, TDataSet* DataSet, const std::vector<TFindCondition>& Conditions);

// The find dialog: up to ten condition rows, each a field, an operator and a value, remembered in the
// "LastSelect" section of the host's settings file between showings (the file is never created).
class TSelectForm : public TBaseDialogForm {
  public:
    static constexpr int kMaxRows = 10;

    explicit TSelectForm(TComponent* owner);

    TPanel* PanelMiddle = nullptr;
    TButton* ToolButton1 = nullptr;
    // Row n is at index n - 1.
    TkxComboBoxValue* zd[kMaxRows] = {};
    TkxComboBoxValue* tj[kMaxRows] = {};
    TEdit* Edit[kMaxRows] = {};
    TCurrencyEdit* cEdit[kMaxRows] = {};
    TkxfDateTimePicker* dEdit[kMaxRows] = {};

    // One kind per field chooser item: "string", "number" or "date".
    std::vector<String>& FieldKinds() { return fieldKinds_; }
    int RowCount() const { return rowCount_; }

    // Operators and the editor that suit the field chosen in row n (1-based).
    void ConfigureRow(int n);

    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    void ToolButton1Click(TObject* Sender);
    void zdChange(TObject* Sender);
    void BBtnOKClick(TObject* Sender);

  private:
    void ShowRow(int n);
    void Grow();
    String KindOfRow(int n) const;

    std::vector<String> fieldKinds_;
    int rowCount_ = 1;
};

// The find action over a grid: offers its columns, shows the dialog and filters the grid's dataset with
// the conditions when the user leaves with OK. False when nothing was filtered.
bool FindInGrid(TDBGridEh* Grid);
