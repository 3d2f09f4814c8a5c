#pragma once
// TFrmTDDwjzgsList_Edit: the specific unit NAV formula setting editor. The formula is picked from the
// catalogue tree on the left; the parameter panel below the fields is built for the picked formula,
// one labelled control per parameter named "kx_" + its number, and its values are stored and
// substituted into the formula text when the setting is saved.
#include <cstdint>
#include <utility>
#include <vector>

#include "base/Variant.h"
#include "data/ADODataSet.h"
#include "formula/kxDwjzgsEditBase.h"
#include "tdformula/kxTDParamText.h"
#include "vcl/ComCtrls.h"
#include "vcl/ExtCtrls.h"
#include "vcl/ImgList.h"
#include "vcl/StdCtrls.h"

// A catalogue entry of the tree: the formula's ID ("-1" for the root), name, text and remark. The text
// is the catalogue's own; a save substitutes the parameter values into a copy of it.
class TcxNode : public TTreeNode {
  public:
    using TTreeNode::TTreeNode;
    String FormulaID;
    String Name;
    String FormulaText;
    String Remark;
};

enum TTDEditMode : std::uint8_t { tdmView = 0, tdmNew = 1, tdmEdit = 2, tdmVerify = 3, tdmCopy = 4 };

class TFrmTDDwjzgsList_Edit : public TDwjzgsEditBase {
  public:
    explicit TFrmTDDwjzgsList_Edit(TComponent* owner);

    TPanel* pnl1 = nullptr;
    TPanel* pnl3 = nullptr;
    TLabel* lbl1 = nullptr;
    TTreeView* tvCXLB = nullptr;
    TImageList* ilTreeView = nullptr;
    TSplitter* spl1 = nullptr;
    TPanel* pnl2 = nullptr;
    TMemo* mmoBz = nullptr;
    TScrollBox* GroupBox1 = nullptr;
    TADODataSet* ADOCXTJ = nullptr;
    TADODataSet* ADOTEMP = nullptr;

    // Handlers of the form resource.
    void FormCreate(TObject* Sender);
    void tvCXLBChange(TObject* Sender, TTreeNode* Node);
    void cbZtChange(TObject* Sender);
    void dtpBeginChange(TObject* Sender);
    void cbbfjjjdmChange(TObject* Sender);
    void edtYqnhsylChange(TObject* Sender);
    void BBtnOKClick(TObject* Sender);

    // The open mode (TTDEditMode; another value changes nothing); the openers set it before loading.
    void SetMode(int mode);
    const String& LoadedFormulaID() const { return loadedFormulaId_; }
    bool LinkedFormula() const { return linked_; }

    // Reads the record's versions into the fields, builds the catalogue with its formula and loads the
    // parameter values; nothing while the record ID is 0.
    void LoadRecord();
    // Fills the tree from Get_TDDWJZGS_List_cdgz and selects the requested formula (or the first).
    void BuildCatalogue(const String& requestedId);
    // The selected formula entry, nullptr for the root or nothing.
    TcxNode* SelectedEntry() const;

    // The parameter panel.
    void BuildParamPanel(TcxNode* entry);
    void FillParamList(TObject* Sender);
    void LoadParamValues();
    bool CheckParamValues();
    // Replaces the stored values with the controls' values and gives the entry's formula text with the
    // values substituted. False after a failure (shown), with nothing substituted that counts.
    bool StoreParamValues(String& formula);
    void SetParamValues(const std::vector<std::pair<String, Variant>>& values);
    String GetParamText(TControl* control, int format) const;
    int GetParamFundID();
    // The parameter controls in panel order, and the definition behind one (nullptr for another control).
    std::vector<TControl*> ParamControls() const;
    const TParamDef* ParamDefOf(const TControl* control) const;

    // The save text of the dialog's current state for a formula text.
    String SaveText(const String& formula) const;

  private:
    String ParamForm(TControl* control, int format, bool doubleQuotes) const;
    // A parameter's value changed: the lists that depend on it are filled again.
    void ParamChange(TObject* Sender);
    // The account-set parameter whose first code the shareholder and seat lists take.
    TControl* GetParamFundIDSource() const;
    // Fills a dependent list; quiet: no message when a source is unset (while loading values).
    bool FillDependentList(TControl* control, const TParamDef& def, bool quiet);
    void SetParamValue(TControl* control, const TParamDef& def, const String& value, bool dayNumber);
    void PushLinkedValues(bool date, bool code, bool yield);
    String ModeTitle() const;
    bool FetchRecordID(const String& title);
    bool Save();

    String loadedFormulaId_;
    String panelFormulaId_;  // the formula whose parameters the panel shows
    bool linked_ = false;
    bool quietFundId_ = false;
    std::vector<TParamDef> defs_;
};

// The opening operations.
bool NewTDDwjzgssz(const String& ztbh, Variant& NodeID);
bool EditTDDwjzgssz(const Variant& NodeID);
bool ViewTDDwjzgssz(const Variant& NodeID);
bool VerifyTDDwjzgssz(const Variant& NodeID);
bool CopyTDDwjzgssz(const Variant& NodeID);
