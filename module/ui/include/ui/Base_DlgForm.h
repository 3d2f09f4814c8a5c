#pragma once
// TBaseDialogForm: the base of every modal dialog of the module. A header and a footer with OK and
// Cancel from its form resource, and operations that treat a dialog's controls alike whatever class
// holds the value: the read-only switch, the required-field check naming the missing field by its
// caption label, loading controls from recordset fields and marking the ones that differ from a record.
#include <vector>

#include "base/Variant.h"
#include "data/Recordset.h"
#include "vcl/Buttons.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

class TBaseDialogForm : public TForm {
  public:
    explicit TBaseDialogForm(TComponent* owner);

    TPanel* PanelFoot = nullptr;
    TBitBtn* BBtnOK = nullptr;
    TBitBtn* BBtnCancel = nullptr;
    TPanel* PanelHead = nullptr;
    TImage* ImageTool = nullptr;
    TLabel* LabelTitle = nullptr;
    TLabel* LabelDesc = nullptr;
    TImage* imgbg = nullptr;
    TBevel* Bevel1 = nullptr;
    TBevel* Bevel2 = nullptr;
    TLabel* lblSubTitleBottomLine = nullptr;

    // Derived dialogs call these first from their own handlers of the same name.
    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);

    // Tab orders 0, 1, ... of the form's own windowed controls by top edge, then left edge.
    void SortTabOrder();
    void SetControlReadOnly(TControl* control, bool readOnly);
    void SetControlsReadOnly(const std::vector<TControl*>& controls, bool readOnly);
    // Every windowed control outside the header and footer; group boxes pass it to their contents.
    void SetAllReadOnly();
    // Focuses and names the first empty control that is not read-only; false then.
    bool CheckRequired(const std::vector<TControl*>& controls);
    // Control i from the current row's field named by names[i].
    void LoadFields(const RecordsetPtr& rs, const std::vector<TControl*>& controls,
                    const std::vector<Variant>& names);
    // Colours red each control (and its caption label) whose value differs from its field.
    void MarkDifferences(const RecordsetPtr& rs, const std::vector<TControl*>& controls,
                         const std::vector<Variant>& names);
    // For derived dialogs that want it (with key preview on).
    void FormKeyPress(TObject* Sender, Char& Key);
    // Installed on standard date pickers by LoadFields: an unchecked picker shows an empty box.
    void DateFormatChange(TObject* Sender);
};

// The label naming control on the screen: among the labels of its parent, left of it and overlapping it
// vertically, the one nearest to it (greatest left edge); nullptr when there is none.
TCustomLabel* FindCaptionLabel(TControl* control);
