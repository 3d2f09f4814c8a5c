#pragma once
// The text side of the specific formulas' parameters: their definitions, the fixed lists, the formula
// forms of values and the substitution of a value into a formula text. No controls here.
#include "base/DateTime.h"
#include "base/StringList.h"
#include "base/Text.h"

// Parameter kinds (l_cslx). Any other kind has a caption and no control.
enum : int {
    kParamAccountSet = 1,
    kParamDate = 2,
    kParamCodeList = 3,
    kParamFixedList = 4,
    kParamNumber = 5,
    kParamText = 6,
    kParamDependentList = 9,
};

// One row of Get_TDDWJZGS_TJ.
struct TParamDef {
    int Kind = 0;        // l_cslx
    String Code;         // vc_csdm, as it occurs in the formula text
    String Caption;      // vc_csmc
    String Content;      // vc_csnr
    bool Multi = false;  // l_multi not 0
    int Format = 0;      // l_csgs: 1 bare values and day numbers
};

// "1,是;0,否" gives the labels 是, 否 with the keys 1, 0; an entry without a key ("甲;乙") is its own key.
void ParseFixedList(const String& content, TStringList& keys, TStringList& labels);

// to_date('yyyymmdd','yyyymmdd') for a date; to_date('','yyyymmdd') for none.
String DateExpression(const String& eightDigits);

// What storing one parameter gives: the formula text after the substitution, and the code and value
// that Insert_TDDWJZGS_CSZ stores.
struct TParamStore {
    String Formula;
    String Code;
    String Value;
};
// form: the value's formula form (quotes inside quoted values doubled); plainForm: the same form with
// the quotes inside the values left single, from which the stored value comes. Codes are matched
// without regard to case, every occurrence.
TParamStore SubstituteParam(const String& formula, const TParamDef& def, const String& form,
                            const String& plainForm);

// The formula form that stands for an unset value of a dependent list's source: the list cannot be
// asked for then.
bool IsUnsetParamText(const String& form);
