/*
 * Splits fixed choice lists into keys and labels, and puts a parameter's value into formula text
 * while keeping the plain value for storage.
 */
#include "tdformula/kxTDParamText.h"

#include "base/StrUtils.h"

void ParseFixedList(const String& content, TStringList& keys, TStringList& labels) {
    keys.Clear();
    labels.Clear();
    String rest = content;
    while (!rest.empty()) {
        String key;
        std::size_t comma = rest.find(',');
        if (comma != String::npos) {
            key = rest.substr(0, comma);
            rest.erase(0, comma + 1);
        }
        // The key is already cut off here: "1,是;0,否" has become "是;0,否", giving label "是" and
        // leaving "0,否".
        std::size_t semi = rest.find(';');
        String label = semi == String::npos ? rest : rest.substr(0, semi);
        labels.Add(label);
        keys.Add(Trim(key).empty() ? label : key);
        // A trailing semicolon leaves rest empty, so it adds no entry.
        rest.erase(0, semi == String::npos ? String::npos : semi + 1);
    }
}

String DateExpression(const String& eightDigits) {
    return "to_date('" + eightDigits + "','yyyymmdd')";
}

namespace {

bool QuotedForm(const String& s) {
    return s.size() >= 2 && s.front() == '\'' && s.back() == '\'';
}

String Unquoted(const String& s) {
    // Only the outermost pair goes: 'A','B' becomes A','B, which fits between the formula's own
    // quotes.
    return QuotedForm(s) ? s.substr(1, s.size() - 2) : s;
}

}  // namespace

TParamStore SubstituteParam(const String& formula, const TParamDef& def, const String& form,
                            const String& plainForm) {
    TParamStore out;
    if (def.Kind == kParamAccountSet) {
        out.Value = plainForm;
        if (!def.Code.empty() && def.Code[0] == ':') {
            // The account sets travel as a named value of the formula language, not in its text.
            out.Code = Copy(def.Code, 2, 99);
            // Copy counts from 1, so starting at 2 dropped the colon.
            out.Formula = ReplaceAllText(formula, ":" + out.Code, "@" + out.Code);
        } else {
            out.Code = def.Code;
            out.Formula = ReplaceAllText(formula, def.Code, form);
        }
        return out;
    }
    out.Code = def.Code;
    // The formula text's quotes around the code enclose the value.
    out.Formula = ReplaceAllText(formula, def.Code, Unquoted(form));
    // The prefix to_date(' is nine characters long, so the eight digits start at position 10.
    out.Value = def.Kind == kParamDate && def.Format != 1 ? Copy(form, 10, 8) : Unquoted(plainForm);
    return out;
}

bool IsUnsetParamText(const String& form) {
    return form.empty() || form == "''" || form == DateExpression("");
}
