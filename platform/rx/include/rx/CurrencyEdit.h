#pragma once
// TCurrencyEdit: an edit for a number. The text shows the value in the display format (also while the
// edit has the focus when FormatOnEditing is on, else a plain number to edit); typed text becomes the
// value as it changes, and a text that is no number stands for 0.
#include "vcl/StdCtrls.h"

class TCurrencyEdit : public TCustomEdit {
  public:
    explicit TCurrencyEdit(TComponent* owner);

    // Rounded to DecimalPlaces and kept within MinValue and MaxValue (each only once it is set).
    double Value() const { return value_; }
    void SetValue(double v);

    const String& DisplayFormat() const { return displayFormat_; }
    void SetDisplayFormat(const String& v);
    int DecimalPlaces() const { return decimalPlaces_; }
    void SetDecimalPlaces(int v);
    bool FormatOnEditing() const { return formatOnEditing_; }
    void SetFormatOnEditing(bool v);
    double MaxValue() const { return maxValue_; }
    void SetMaxValue(double v);
    double MinValue() const { return minValue_; }
    void SetMinValue(double v);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment v) { alignment_ = v; }

    // The value in the display format, whatever the edit shows at the moment.
    String DisplayText() const;
    // The number a text stands for: grouping commas and blanks are ignored; anything else that is no
    // number gives 0.
    static double TextToValue(const String& text);

    // Typed characters other than digits, sign, decimal point and grouping comma are refused.
    void KeyPress(Char& key) override;
    void DoEnter() override;
    void DoExit() override;
    void DescribeSnapshot(SnapshotMembers& out) const override;

  protected:
    void TextStored() override;
    void Change() override;

  private:
    double Checked(double v) const;
    String EditText() const;
    // Shows the value again without firing OnChange: only its look changes.
    void Reformat(bool editing);

    double value_ = 0;
    String displayFormat_ = ",0.00;-,0.00";
    int decimalPlaces_ = 2;
    bool formatOnEditing_ = false;
    double maxValue_ = 0;
    double minValue_ = 0;
    bool hasMax_ = false;
    bool hasMin_ = false;
    TAlignment alignment_ = taRightJustify;
    bool reformatting_ = false;
    bool settingValue_ = false;
};

// Describes TCurrencyEdit and TComboEdit for form resources and snapshots; creating either does it.
void RegisterRxClasses();
