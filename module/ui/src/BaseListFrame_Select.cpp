#include "ui/BaseListFrame_Select.h"

#include <cctype>

#include "base/Numbers.h"
#include "base/StrUtils.h"
#include "data/Fields.h"
#include "kx/MsgBox.h"

bool MatchCondition(const String& Value, const String& FieldText, bool IsDate, const String& Operator) {
    String value = Trim(Value), field = Trim(FieldText);
    if (IsDate) {
        value = ReplaceAll(value, "-", "");
        field = ReplaceAll(field, "-", "");
    }
    int op = 99;
    if (!TryStrToInt(Trim(Operator), op)) op = 99;
    switch (op) {
        case 0:
            return field == value;
        case 1:
            return field != value;
        case 2:
            return field.compare(0, value.size(), value) == 0;
        case 3:
            return field.size() >= value.size() &&
                   field.compare(field.size() - value.size(), value.size(), value) == 0;
        case 4:
            return field.find(value) != String::npos;
        case 5:
            return field.find(value) == String::npos;
        case 6:
        case 7: {
            double a = 0, b = 0;
            if (!TryStrToFloat(field, a) || !TryStrToFloat(value, b)) return false;
            return op == 6 ? a > b : a < b;
        }
        default:
            return true;
    }
}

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

bool KeyInPickListKeys(const String& FieldText, const String& Keys) {
    const String needle = FieldText + ";";
    for (std::size_t at = Keys.find(needle); at != String::npos; at = Keys.find(needle, at + 1)) {
        if (at == 0 || !std::isdigit(static_cast<unsigned char>(Keys[at - 1]))) return true;
    }
    return false;
}

namespace {

struct Prepared {
    TField* field;
    const TFindCondition* condition;
    bool pickList;
    String keys;
};

}  // namespace

int FilterRows(TDBGridEh* Grid, TDataSet* DataSet, const std::vector<TFindCondition>& Conditions) {
    // Fields and pick-list keys are resolved once: they do not change from row to row.
    std::vector<Prepared> prepared;
    prepared.reserve(Conditions.size());
    for (const TFindCondition& c : Conditions) {
        Prepared p{DataSet->FieldByName(c.Column->FieldName()), &c, c.Column->PickList()->Count() > 0, {}};
        if (p.pickList) p.keys = PickListKeys(Grid, c.Column, c.Operator, c.Value);
        prepared.push_back(std::move(p));
    }
    int deleted = 0;
    DataSet->Last();
    DataSet->DisableControls();
    ShowWaitForm("正在努力为您筛选数据，请稍候...");
    try {
        while (!DataSet->Bof() && !DataSet->IsEmpty()) {
            bool keep = true;
            for (const Prepared& p : prepared) {
                const String text = p.field->AsString();
                keep = p.pickList ? KeyInPickListKeys(text, p.keys)
                                  : MatchCondition(p.condition->Value, text, p.condition->IsDate,
                                                   p.condition->Operator);
                if (!keep) break;
            }
            if (keep) {
                DataSet->Prior();
                continue;
            }
            const int recNo = DataSet->RecNo();
            DataSet->Delete();
            ++deleted;
            // The cursor stands on the following row after a delete; the walk goes on with the previous.
            if (recNo <= 1) break;
            DataSet->SetRecNo(recNo - 1);
        }
    } catch (...) {
        DataSet->EnableControls();
        CloseWaitForm();
        throw;
    }
    DataSet->EnableControls();
    ShowWaitForm("筛选数据成功");
    CloseWaitForm();
    return deleted;
}
