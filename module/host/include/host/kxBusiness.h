#pragma once
// The one call sequence that every screen uses for a business method: build the parameter text, call
// through the named overload, read the status, turn the result into a recordset, and show a failure in
// the form its caller names.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <unordered_map>
#include <vector>

#include "base/Text.h"
#include "base/Variant.h"
#include "data/Recordset.h"
#include "kx/XMLOperator.h"
#include "xml/XmlTemplate.h"

enum class TCallWidth { Text, Wide };

// The status by which the service refuses a change with a complete message for the user.
inline constexpr int kRuleRejection = -9999;
// Ends the fixed prefixes of the prefixed failure form: a line feed, then a carriage return.
inline constexpr const char* kLfCr = "\n\r";

enum : int { kFlagsError = 16, kFlagsWarning = 48, kFlagsInfo = 64, kFlagsConfirm = 289 };

struct TBusinessAnswer {
    int Status = 0;
    Variant Result;
    String Error;  // UTF-8
    bool Failed() const { return Status < 0; }
};

// The parameter text is UTF-8; it travels as code page 936 bytes (Text) or UTF-16 (Wide). EConvertError
// when it is not valid UTF-8.
TBusinessAnswer CallBusiness(TCallWidth width, const String& method, const String& params);

// Value forms inside parameter documents.
String FlagText(bool flag);       // "1" / "0"
String NumberText(double value);  // at most 15 significant digits, "." as the point
String DateText(TDateTime date);  // the host's date text

// A template document ("<param FundID=\"%d\"/>"): each text escaped for the place it stands in.
inline String ParamTemplate(const String& templ, std::initializer_list<TemplateArg> args) {
    return FillTemplate(templ, args);
}

// A root-attribute document: the root text as the method takes it, then attributes in order.
class TParamDoc {
  public:
    explicit TParamDoc(const String& rootText) : op_(rootText) {}
    TParamDoc& Set(const String& name, const Variant& value) {
        op_.SetElement("", name, value);
        return *this;
    }
    String Text() const { return op_.Xml(); }
    TXMLOperator& Operator() { return op_; }

  private:
    TXMLOperator op_;
};

// A text the user typed that no parameter document can carry (a control character other than TAB, LF
// and CR): shows "<field> 不能含有控制字符" titled "提示" (information icon, as the editors' other input
// checks) and answers false; true for any other text.
bool CheckTypedText(const String& text, const String& field);

// A root attribute of a given document (a parameter callback's text): Null when it is absent or the
// text does not load.
Variant ParamAttr(const String& document, const String& name);

// The recordset of a successful answer: a recordset object itself, or the rowset text read; nullptr
// when no recordset comes (read as no rows).
RecordsetPtr ResultRecordset(const TBusinessAnswer& answer);
// The field of the current row as text; a null gives "". ERecordsetError for a missing field.
String FieldText(const Recordset& rs, const String& field);

// Failure forms. The titled form with the warning icon shows nothing for an empty error text; with the
// error icon it shows its box in any case unless skipEmpty says otherwise.
enum class TEmptyError { ByFlags, Skip, Show };
void ShowTitled(const String& error, const String& title, int flags,
                TEmptyError empty = TEmptyError::ByFlags);
// The prefix (ending with kLfCr where the operation's prefix has it) directly followed by the error text,
// error icon, shown in any case.
void ShowPrefixed(const String& prefix, const String& error, const String& title = "提示");

// The fixed prefixes of the prefixed failure form, each with its ending, and the title it goes under.
struct TFailurePrefix {
    const char* Text;
    const char* Title = "提示";
};
namespace FailurePrefix {
inline constexpr TFailurePrefix GetAccrual{"获取单条记录信息时出错:\n\r"};
inline constexpr TFailurePrefix EditAccrual{"编辑单位净值公式设置-计提方式时出错:\n\r"};
inline constexpr TFailurePrefix AddAccrual{"新建单位净值公式设置-计提方式时出错:\n\r"};
inline constexpr TFailurePrefix DelAccrual{"删除单位净值公式设置-计提方式时出错:\n\r"};
inline constexpr TFailurePrefix GetId{"获取主键ID时出错:"};
inline constexpr TFailurePrefix CopyAccruals{"复制对应的计提方式记录时出错:"};
inline constexpr TFailurePrefix DelAccruals{"删除对应的计提方式记录时出错\n\r\n\r"};
inline constexpr TFailurePrefix CountAccruals{"判断是否存在计提方式时报错:\n\r", "计提方式存在校验"};
inline constexpr TFailurePrefix DelParams{"删除特定单位净值公式参数时出错:"};
inline constexpr TFailurePrefix SaveParams{"保存特定单位净值公式参数时出错:"};
}  // namespace FailurePrefix
void ShowPrefixed(const TFailurePrefix& prefix, const String& error);
// The service's own message, titled "提示" with the warning icon, shown in any case.
void ShowRuleRejection(const String& error);
// -9999 as a rule rejection, any other failure prefixed.
void ShowRuleOrPrefixed(const TBusinessAnswer& answer, const String& prefix);
void ShowRuleOrPrefixed(const TBusinessAnswer& answer, const TFailurePrefix& prefix);

// The whole sequence for the common case: call, and on failure show the titled form. A reading call
// gives the rows (nullptr for none, read as no rows); Ok is false after a failure.
struct TReadAnswer {
    bool Ok = false;
    RecordsetPtr Rows;
    TBusinessAnswer Answer;
};
TReadAnswer CallRead(TCallWidth width, const String& method, const String& params, const String& failureTitle,
                     int failureFlags, TEmptyError empty = TEmptyError::ByFlags);
TBusinessAnswer CallWrite(TCallWidth width, const String& method, const String& params,
                          const String& failureTitle, int failureFlags,
                          TEmptyError empty = TEmptyError::ByFlags);

// The question before a delete, a batch verify or an undo (OK and Cancel, question icon, Cancel as
// default): true only for OK.
bool ConfirmCall(const String& question, const String& title);

// Verify stamps. Every list row (Get_Dwjzgssz_List, Get_TDDwjzgssz_List) and record view row
// (View_Dwjzgssz_Item) carries in the field L_STAMP the stamp of the record's pending change, null when
// it has none. Verify_Dwjzgssz_Item and Undo_Dwjzgssz_Item send the stamp the user was shown as the
// attribute Stamp; the service refuses the call when the change was edited since
// ("记录已被修改，请重新打开后再复核"). Without the attribute the call acts on the current version.
inline constexpr const char* kStampField = "L_STAMP";
inline constexpr const char* kStampAttribute = "Stamp";
// The stamp of the current row: Null when the rows have no stamp field or the row holds none.
Variant RowStamp(const Recordset& rs);
// Sets the document's Stamp; a Null stamp empties it (names no stamp), so that a batch's kept document
// never carries the previous record's.
void SetStamp(TParamDoc& doc, const Variant& stamp);
// The stamps of a list's rows by record ID, read in one walk without moving the rows' cursor.
class TStampIndex {
  public:
    TStampIndex() = default;
    explicit TStampIndex(Recordset& rows, const String& idField = "L_ID");
    // Null for an ID without a stamp or not among the rows.
    Variant Of(const Variant& id) const;

  private:
    std::unordered_map<std::int64_t, std::int64_t> stamps_;
};

// A batch over keys with one kept document: before each call the changing attribute is set again (and,
// given stamps, the key's stamp) and the text taken anew. Stops at the first failure, shown titled; the
// items sent before it stay done.
struct TBatchOutcome {
    int Done = 0;
    bool Failed = false;
};
TBatchOutcome CallBatch(TCallWidth width, const String& method, TParamDoc& doc, const String& keyAttribute,
                        const std::vector<Variant>& keys, const String& failureTitle, int failureFlags,
                        const TStampIndex* stamps = nullptr);
