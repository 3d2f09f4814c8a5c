/*
 * Wraps the business service for the screens: a UTF-8 method name and parameter document go out as
 * GBK or UTF-16, and the status, result and error text come back in one answer. CallWrite makes
 * the call and shows a failure in a titled box; CallRead adds the decoding of the rows, and
 * CallBatch repeats CallWrite over a list of keys. TStampIndex pairs record IDs with the stamps of
 * their rows, so that a batch can send each record with its own stamp.
 */
#include "host/kxBusiness.h"

#include "base/Numbers.h"
#include "data/RowsetXml.h"
#include "kx/BusinessCall.h"
#include "kx/DateTexts.h"
#include "kx/MsgBox.h"
#include "vcl/Forms.h"
#include "xml/XmlDocument.h"

TBusinessAnswer CallBusiness(TCallWidth width, const String& method, const String& params) {
    TBusinessAnswer a;
    WideString error;
    if (width == TCallWidth::Text)
        a.Status = BussinessMethod(Utf8ToGbk(method), Utf8ToGbk(params), a.Result, error);
    else
        a.Status = BussinessMethod(Utf8ToUtf16(method), Utf8ToUtf16(params), a.Result, error);
    a.Error = Utf16ToUtf8(error);
    return a;
}

String FlagText(bool flag) {
    return flag ? "1" : "0";
}

String NumberText(double value) {
    return FloatToStr(value);
}

String DateText(TDateTime date) {
    return kxDateToStr(date);
}

Variant ParamAttr(const String& document, const String& name) {
    XmlDocument doc;
    // A document that does not parse gives the same null as a missing attribute, so callers cannot
    // tell the two apart.
    if (!doc.LoadXml(document)) return Variant::Null();
    return doc.GetRootAttribute(name);
}

RecordsetPtr ResultRecordset(const TBusinessAnswer& answer) {
    if (answer.Failed()) return nullptr;
    // An object of another class makes the cast null, so it counts as no rows.
    if (answer.Result.IsObject()) return std::dynamic_pointer_cast<Recordset>(answer.Result.AsObject());
    if (!answer.Result.IsText()) return nullptr;
    // The rowset is read from the UTF-8 text directly: the round trip through code page 936 (GB18030)
    // would give the same characters back.
    return ReadRowsetXml(answer.Result.AsString(), nullptr);
}

String FieldText(const Recordset& rs, const String& field) {
    int c = rs.ColumnIndex(field);
    return rs.IsNull(c) ? String() : VarToStr(rs.Value(c));
}

void ShowTitled(const String& error, const String& title, int flags, TEmptyError empty) {
    // ByFlags lets the icon decide: with an empty error text a warning box is left out, while an
    // error box still appears and shows at least its title.
    bool skip = empty == TEmptyError::Skip || (empty == TEmptyError::ByFlags && flags == kFlagsWarning);
    if (error.empty() && skip) return;
    kxMsgBox(error, title, flags);
}

void ShowPrefixed(const String& prefix, const String& error, const String& title) {
    kxMsgBox(prefix + error, title, kFlagsError);
}

void ShowPrefixed(const TFailurePrefix& prefix, const String& error) {
    ShowPrefixed(prefix.Text, error, prefix.Title);
}

void ShowRuleRejection(const String& error) {
    kxMsgBox(error, "提示", kFlagsWarning);
}

void ShowRuleOrPrefixed(const TBusinessAnswer& answer, const String& prefix) {
    if (answer.Status == kRuleRejection)
        ShowRuleRejection(answer.Error);
    else
        ShowPrefixed(prefix, answer.Error);
}

void ShowRuleOrPrefixed(const TBusinessAnswer& answer, const TFailurePrefix& prefix) {
    if (answer.Status == kRuleRejection)
        ShowRuleRejection(answer.Error);
    else
        ShowPrefixed(prefix, answer.Error);
}

TReadAnswer CallRead(TCallWidth width, const String& method, const String& params, const String& failureTitle,
                     int failureFlags, TEmptyError empty) {
    TReadAnswer r;
    r.Answer = CallWrite(width, method, params, failureTitle, failureFlags, empty);
    r.Ok = !r.Answer.Failed();
    // Ok means only that the call succeeded; Rows can still be null when the result holds no
    // readable rowset, so callers need to test both.
    if (r.Ok) r.Rows = ResultRecordset(r.Answer);
    return r;
}

TBusinessAnswer CallWrite(TCallWidth width, const String& method, const String& params,
                          const String& failureTitle, int failureFlags, TEmptyError empty) {
    TBusinessAnswer a = CallBusiness(width, method, params);
    if (a.Failed()) ShowTitled(a.Error, failureTitle, failureFlags, empty);
    return a;
}

bool ConfirmCall(const String& question, const String& title) {
    return kxMsgBox(question, title, kFlagsConfirm) == IDOK;
}

bool CheckTypedText(const String& text, const String& field) {
    if (IsXmlText(text)) return true;
    kxMsgBox(field + " 不能含有控制字符", "提示", kFlagsInfo);
    return false;
}

Variant RowStamp(const Recordset& rs) {
    const int col = rs.FindColumn(kStampField);
    // A missing column, a cursor before or after the rows and a null stamp all give null, which
    // SetStamp then sends as an empty attribute.
    if (col < 0 || rs.Bof() || rs.Eof() || rs.IsNull(col)) return NullVariant;
    return rs.Value(col);
}

void SetStamp(TParamDoc& doc, const Variant& stamp) {
    // The attribute is written even for a null stamp, because a reused document would otherwise
    // keep the stamp of the previous record.
    doc.Set(kStampAttribute, stamp.IsNull() ? Variant(String()) : stamp);
}

TStampIndex::TStampIndex(Recordset& rows, const String& idField) {
    const int id = rows.FindColumn(idField), stamp = rows.FindColumn(kStampField);
    if (id < 0 || stamp < 0) return;
    RecordsetPtr walk = rows.Clone(true);
    std::int64_t key = 0, value = 0;
    // Rows whose ID or stamp is null or not a whole number are left out, and a repeated ID keeps
    // its last stamp.
    for (walk->MoveFirst(); !walk->Eof(); walk->MoveNext())
        if (!walk->IsNull(id) && !walk->IsNull(stamp) && TryStrToInt64(VarToStr(walk->Value(id)), key) &&
            TryStrToInt64(VarToStr(walk->Value(stamp)), value))
            stamps_[key] = value;
}

Variant TStampIndex::Of(const Variant& id) const {
    std::int64_t key = 0;
    // The ID is compared as a 64-bit number, so the number 9 and the text "9" find the same stamp.
    if (id.IsNull() || !TryStrToInt64(VarToStr(id), key)) return NullVariant;
    auto it = stamps_.find(key);
    return it == stamps_.end() ? NullVariant : Variant(it->second);
}

TBatchOutcome CallBatch(TCallWidth width, const String& method, TParamDoc& doc, const String& keyAttribute,
                        const std::vector<Variant>& keys, const String& failureTitle, int failureFlags,
                        const TStampIndex* stamps) {
    TBatchOutcome out;
    for (const Variant& key : keys) {
        // One document serves the whole batch: the key is replaced each time, while attributes set
        // by the caller beforehand stay.
        doc.Set(keyAttribute, key);
        if (stamps) SetStamp(doc, stamps->Of(key));
        if (CallWrite(width, method, doc.Text(), failureTitle, failureFlags).Failed()) {
            out.Failed = true;
            break;
        }
        // Done counts the records finished before a failure: with keys 1, 2, 3 and a failure at 2
        // it is 1, and 3 is not sent.
        ++out.Done;
    }
    return out;
}
