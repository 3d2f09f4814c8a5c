#pragma once
// The editor of one accrual method (计提方式) of a unit NAV formula setting: its condition range, its
// commission ratio and an optional guaranteed return, created, edited or shown through the three
// opening operations below.
#include "base/Variant.h"
#include "rx/CurrencyEdit.h"
#include "ui/Base_DlgForm.h"

class TKxDwjzgsszJtfs_setForm : public TBaseDialogForm {
  public:
    enum TMode : int { mdNew = 1, mdEdit = 2, mdView = 3 };

    explicit TKxDwjzgsszJtfs_setForm(TComponent* owner);

    TPanel* Panel1 = nullptr;
    TLabel* Label1 = nullptr;
    TLabel* Label2 = nullptr;
    TEdit* edtTjfw = nullptr;
    TCurrencyEdit* edtTcbl = nullptr;
    TCurrencyEdit* edtbdsyl = nullptr;
    TCheckBox* chkBdsy = nullptr;

    int Mode() const { return mode_; }
    const Variant& RecordID() const { return recordId_; }
    // The save document of the last attempt; empty until one got that far.
    const String& ParamText() const { return paramText_; }

    // Sets the mode, the formula setting ID and the record ID and puts caption into the title, the
    // form's caption and the description.
    void Prepare(int mode, const String& mainId, const Variant& recordId, const String& caption);
    // Reads the record (edit and view). False after a failed call, which has shown its message; a
    // stored ratio that is no number raises EConvertError.
    bool LoadRecord();
    // View mode: nothing can be changed, and the only button is "关闭".
    void MakeReadOnly();

    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    void FormKeyPress(TObject* Sender, Char& Key);
    void edtTjfwKeyPress(TObject* Sender, Char& Key);
    void edtTcblKeyPress(TObject* Sender, Char& Key);
    void edtbdsylKeyPress(TObject* Sender, Char& Key);
    void chkBdsyClick(TObject* Sender);
    void BBtnOKClick(TObject* Sender);

  private:
    void Refuse(const String& message, int flags, TWinControl* focus);

    int mode_ = mdNew;
    String mainId_;
    Variant recordId_;
    String paramText_;
};

// Each returns false at once when mainId is empty. New: on OK NodeID receives the stored record's ID.
bool NewDwjzgsszJtfs(Variant& NodeID, const String& mainId);
bool EditDwjzgsszJtfs(const Variant& NodeID, const String& mainId);
// Read-only; true only when the dialog closes with OK, which it does not offer.
bool ViewDwjzgsszJtfs(const Variant& NodeID);
