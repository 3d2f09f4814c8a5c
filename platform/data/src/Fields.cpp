/*
 * Gives each column type its field class and turns a field's stored value into text, numbers,
 * dates and Variants and back. Fields here keep no copy of the value: getters ask the owning
 * dataset through ReadIsNull and the Read functions, and setters convert their input first and
 * then hand one Variant to Write. The TField base refuses typed access by default, and the
 * subclasses override what their kind supports. Texts for display and editing start in TextOf,
 * which lets an event handler, then the null check, then the class's GetText decide.
 */
#include "data/Fields.h"

#include "base/DateTime.h"
#include "base/Exceptions.h"
#include "base/Numbers.h"
#include "base/StrUtils.h"
#include "data/DataSet.h"

// The return after the switch serves a value that matches no case, so the result is never a null
// pointer.
const char* FieldTypeName(TFieldType type) {
    switch (type) {
        case ftUnknown:
            return "Unknown";
        case ftString:
            return "String";
        case ftSmallint:
            return "Smallint";
        case ftInteger:
            return "Integer";
        case ftWord:
            return "Word";
        case ftBoolean:
            return "Boolean";
        case ftFloat:
            return "Float";
        case ftCurrency:
            return "Currency";
        case ftBCD:
            return "BCD";
        case ftDate:
            return "Date";
        case ftTime:
            return "Time";
        case ftDateTime:
            return "DateTime";
        case ftBytes:
            return "Bytes";
        case ftVarBytes:
            return "VarBytes";
        case ftBlob:
            return "Blob";
        case ftMemo:
            return "Memo";
        case ftLargeint:
            return "Largeint";
        case ftWideString:
            return "WideString";
        case ftGuid:
            return "Guid";
        case ftFMTBcd:
            return "FMTBcd";
        case ftWideMemo:
            return "WideMemo";
    }
    return "Unknown";
}

// ---- TFieldDefs

const TFieldDef& TFieldDefs::Items(int index) const {
    if (index < 0 || index >= Count())
        throw EListError("Field definition index out of bounds (" + std::to_string(index) + ")");
    return items_[static_cast<std::size_t>(index)];
}

TFieldDef& TFieldDefs::Add(const String& name, TFieldType type, int size, bool required) {
    // Count() is read before the insertion here and after it on the next line. The third
    // definition therefore gets the one-based field number 3 and the zero-based lookup index 2.
    items_.emplace_back(name, type, size, Count() + 1);
    byName_.emplace(LowerCase(name), Count() - 1);  // a repeated name keeps the first definition
    TFieldDef& def = items_.back();
    if (required) def.SetAttributes(faRequired);
    return def;
}

// Both containers must be emptied together, because byName_ holds positions in items_. References
// handed out by Add, Items or Find are dead afterwards.
void TFieldDefs::Clear() {
    items_.clear();
    byName_.clear();
}

// The name is lowercased just as Add lowercases its key, so the lookup ignores case. A miss gives
// -1.
int TFieldDefs::IndexOf(const String& name) const {
    auto it = byName_.find(LowerCase(name));
    return it == byName_.end() ? -1 : it->second;
}

const TFieldDef& TFieldDefs::Find(const String& name) const {
    int i = IndexOf(name);
    if (i < 0) {
        String message = "Field '" + name + "' not found";
        // The dataset raises the error with its own name in front, as in "dsList: Field 'nope' not
        // found". The plain throw below serves definitions that have no dataset.
        if (dataSet_) dataSet_->DatabaseError(message);
        throw EDatabaseError(message);
    }
    return items_[static_cast<std::size_t>(i)];
}

// ---- TFields

TField* TFields::Fields(int index) const {
    if (index < 0 || index >= Count())
        throw EListError("Field index out of bounds (" + std::to_string(index) + ")");
    return items_[static_cast<std::size_t>(index)];
}

// A miss is a normal result here and gives nullptr, unlike TFieldDefs::Find, which throws.
TField* TFields::FindField(const String& name) const {
    auto it = byName_.find(LowerCase(name));
    return it == byName_.end() ? nullptr : items_[static_cast<std::size_t>(it->second)];
}

// ---- TField

TField::TField(TFieldType type, TAlignment alignment) : dataType_(type), alignment_(alignment) {}

TField::~TField() = default;

// The caller owns the new field, which is not yet tied to a dataset. The result is nullptr for
// ftUnknown and for a value without a case, so it must be tested before use.
std::unique_ptr<TField> TField::Create(TFieldType type) {
    switch (type) {
        case ftString:
            return std::make_unique<TStringField>();
        case ftWideString:
            return std::make_unique<TWideStringField>();
        case ftGuid:
            return std::make_unique<TGuidField>();
        case ftSmallint:
            return std::make_unique<TSmallintField>();
        case ftInteger:
            return std::make_unique<TIntegerField>();
        case ftWord:
            return std::make_unique<TWordField>();
        case ftLargeint:
            return std::make_unique<TLargeintField>();
        case ftBoolean:
            return std::make_unique<TBooleanField>();
        case ftFloat:
            return std::make_unique<TFloatField>();
        case ftCurrency:
            return std::make_unique<TCurrencyField>();
        case ftBCD:
            return std::make_unique<TBCDField>();
        case ftFMTBcd:
            return std::make_unique<TFMTBCDField>();
        case ftDate:
            return std::make_unique<TDateField>();
        case ftTime:
            return std::make_unique<TTimeField>();
        case ftDateTime:
            return std::make_unique<TDateTimeField>();
        case ftBytes:
            return std::make_unique<TBytesField>();
        case ftVarBytes:
            return std::make_unique<TVarBytesField>();
        case ftBlob:
            return std::make_unique<TBlobField>();
        case ftMemo:
            return std::make_unique<TMemoField>();
        case ftWideMemo:
            return std::make_unique<TWideMemoField>();
        case ftUnknown:
            break;
    }
    return nullptr;
}

// Presentation changes reach the controls as a layout change.
void TField::SetVisible(bool visible) {
    // Setting the value it already has sends no event, which spares the controls a needless layout
    // pass.
    if (visible_ == visible) return;
    visible_ = visible;
    if (dataSet_) dataSet_->DataEvent(TDataEvent::deLayoutChange);
}

void TField::SetDisplayLabel(const String& label) {
    // The comparison uses the effective label, which is the field name while no label is set.
    // Assigning "VC_MC" to an unlabelled field VC_MC therefore stores nothing and sends no event.
    if (DisplayLabel() == label) return;
    displayLabel_ = label;
    if (dataSet_) dataSet_->DataEvent(TDataEvent::deLayoutChange);
}

void TField::SetDisplayWidth(int width) {
    if (displayWidth_ == width) return;
    displayWidth_ = width;
    if (dataSet_) dataSet_->DataEvent(TDataEvent::deLayoutChange);
}

void TField::SetAlignment(TAlignment alignment) {
    if (alignment_ == alignment) return;
    alignment_ = alignment;
    if (dataSet_) dataSet_->DataEvent(TDataEvent::deLayoutChange);
}

bool TField::IsNull() const {
    return ReadIsNull();
}

bool TField::ReadIsNull() const {
    // The order matters: GetFieldIsNull is reached only with a dataset that can read a record. A
    // detached field, or one whose dataset has no readable record, counts as null.
    return !dataSet_ || !dataSet_->CanReadFields() || dataSet_->GetFieldIsNull(*this);
}

Variant TField::ReadValue() const {
    // ReadIsNull also covers a missing dataset, so dataSet_ is dereferenced only when it is set.
    // The three readers below rely on the same guard.
    return ReadIsNull() ? Variant::Null() : dataSet_->GetFieldValue(*this);
}

String TField::ReadText() const {
    return ReadIsNull() ? String() : dataSet_->GetFieldText(*this);
}

// Null reads as 0, the same as a stored 0; callers that must tell them apart have to ask IsNull.
std::int64_t TField::ReadInt() const {
    return ReadIsNull() ? 0 : dataSet_->GetFieldInt(*this);
}

double TField::ReadDouble() const {
    return ReadIsNull() ? 0.0 : dataSet_->GetFieldDouble(*this);
}

// Setters convert before they come here, so a conversion that throws leaves the record as it was.
void TField::Write(const Variant& v) {
    if (!dataSet_) throw EDatabaseError("Field '" + DisplayName() + "' has no dataset");
    dataSet_->WriteField(*this, v);
}

// This must not return: the base getters below have no return statement after calling it, and
// running off the end of a function that returns a value is undefined behaviour.
void TField::AccessError(const char* typeName) const {
    throw EConvertError("Cannot access field '" + DisplayName() + "' as type " + typeName);
}

// The message quotes the text exactly as given, for example "'12x' is not a valid integer value
// for field 'L_ID'".
void TField::ConvertError(const String& text, const char* kind) const {
    throw EConvertError("'" + text + "' is not a valid " + kind + " value for field '" + DisplayName() + "'");
}

String TField::TextOf(bool displayText) const {
    // The handler comes before the null check, so it can supply a text for a null field too. The
    // text starts empty, and a handler that assigns nothing yields a blank.
    if (onGetText_) {
        String text;
        onGetText_(const_cast<TField*>(this), text, displayText);
        return text;
    }
    // Null has to be caught before GetText, because the numeric versions format the 0 that a null
    // read returns and would show "0" instead of a blank.
    if (ReadIsNull()) return String();
    return GetText(displayText);
}

// Null and empty Variants become Clear, so DoSetAsVariant overrides only see a real value.
void TField::SetAsVariant(const Variant& v) {
    if (v.IsNull() || v.IsEmpty())
        Clear();
    else
        DoSetAsVariant(v);
}

// The handler replaces the default store and has to write the value itself, for example with
// SetAsString. Calling SetText on the same field from inside it would recurse.
void TField::SetText(const String& text) {
    if (onSetText_)
        onSetText_(this, text);
    else
        DoSetAsString(text);
}

void TField::Clear() {
    Write(Variant::Null());
}

// The default text is built from the class's own GetAsVariant, so a subclass needs an override
// only when its text must differ from what VarToStr gives.
String TField::GetAsString() const {
    return VarToStr(GetAsVariant());
}
// From here on the defaults refuse access. A class that does not override a getter reports the
// type asked for, as in "Cannot access field 'D_KSRQ' as type Boolean".
std::int32_t TField::GetAsInteger() const {
    AccessError("Integer");
}
std::int64_t TField::GetAsLargeInt() const {
    AccessError("Largeint");
}
double TField::GetAsFloat() const {
    AccessError("Float");
}
Currency TField::GetAsCurrency() const {
    AccessError("Currency");
}
TDateTime TField::GetAsDateTime() const {
    AccessError("TDateTime");
}
bool TField::GetAsBoolean() const {
    AccessError("Boolean");
}
// An unsupported write throws before Write is reached, so the record stays unchanged.
void TField::DoSetAsVariant(const Variant&) {
    AccessError("Variant");
}
void TField::DoSetAsString(const String&) {
    AccessError("String");
}
void TField::DoSetAsLargeInt(std::int64_t) {
    AccessError("Largeint");
}
void TField::DoSetAsFloat(double) {
    AccessError("Float");
}
void TField::DoSetAsCurrency(Currency) {
    AccessError("Currency");
}
void TField::DoSetAsDateTime(TDateTime) {
    AccessError("TDateTime");
}
void TField::DoSetAsBoolean(bool) {
    AccessError("Boolean");
}

// ---- texts

Variant TStringField::GetAsVariant() const {
    return ReadIsNull() ? Variant::Null() : Variant(ReadText());
}

std::int32_t TStringField::GetAsInteger() const {
    // A null field gives 0 without parsing. A stored empty text is not null and does go to the
    // parser.
    if (ReadIsNull()) return 0;
    String text = ReadText();
    int v = 0;
    if (!TryStrToInt(text, v)) ConvertError(text, "integer");
    return v;
}

std::int64_t TStringField::GetAsLargeInt() const {
    if (ReadIsNull()) return 0;
    String text = ReadText();
    std::int64_t v = 0;
    if (!TryStrToInt64(text, v)) ConvertError(text, "integer");
    return v;
}

double TStringField::GetAsFloat() const {
    if (ReadIsNull()) return 0;
    String text = ReadText();
    double v = 0;
    if (!TryStrToFloat(text, v)) ConvertError(text, "floating point");
    return v;
}

Currency TStringField::GetAsCurrency() const {
    // Going through GetAsFloat brings along its null result of 0 and its error for text that is
    // not a number.
    return Currency::FromDouble(GetAsFloat());
}

TDateTime TStringField::GetAsDateTime() const {
    if (ReadIsNull()) return TDateTime();
    String text = ReadText();
    TDateTime v;
    if (!TryStrToDateTime(text, v)) ConvertError(text, "date and time");
    return v;
}

// Only the first character counts: "True" and "yes" are true, while "abc" and "1" are false.
// Nothing here throws, and null reads as empty text and so as false.
bool TStringField::GetAsBoolean() const {
    String text = ReadText();
    if (text.empty()) return false;
    char c = text[0];
    return c == 'T' || c == 't' || c == 'Y' || c == 'y';
}

// The typed setters only build the text and leave storing to DoSetAsString, so 0.5 is kept as
// "0.5".
void TStringField::DoSetAsLargeInt(std::int64_t v) {
    DoSetAsString(IntToStr(v));
}
void TStringField::DoSetAsFloat(double v) {
    DoSetAsString(FloatToStr(v));
}
void TStringField::DoSetAsCurrency(Currency v) {
    DoSetAsString(FloatToStr(v.ToDouble()));
}
void TStringField::DoSetAsDateTime(TDateTime v) {
    DoSetAsString(DateTimeToStr(v));
}
// The words fit GetAsBoolean, which recognises the leading T when the value is read back.
void TStringField::DoSetAsBoolean(bool v) {
    DoSetAsString(v ? "True" : "False");
}

// ---- integers

Variant TIntegerField::GetAsVariant() const {
    return ReadIsNull() ? Variant::Null() : Variant(static_cast<int>(ReadInt()));
}

String TIntegerField::GetAsString() const {
    return ReadIsNull() ? String() : IntToStr(ReadInt());
}

String TIntegerField::GetText(bool displayText) const {
    const String& format = FormatFor(displayText);
    std::int64_t v = ReadInt();
    // Without a format the digits come straight from the 64-bit integer, so 9007199254740993
    // prints in full, which a double could not hold.
    return format.empty() ? IntToStr(v) : FormatFloat(format, static_cast<double>(v));
}

void TIntegerField::DoSetAsString(const String& v) {
    if (Trim(v).empty()) return Clear();
    // Parsing to 64 bits first lets "40000" for a Smallint field pass the parser and fail in
    // DoSetAsLargeInt with the message that names the allowed range.
    std::int64_t n = 0;
    if (!TryStrToInt64(v, n)) ConvertError(v, "integer");
    DoSetAsLargeInt(n);
}

void TIntegerField::DoSetAsLargeInt(std::int64_t v) {
    // Both limits are inclusive: with -32768 to 32767, 32767 passes and 40000 is refused.
    if (v < min_ || v > max_)
        throw EConvertError(IntToStr(v) + " is not a valid value for field '" + DisplayName() +
                            "'. The allowed range is " + IntToStr(min_) + " to " + IntToStr(max_));
    // Values that fit 32 bits travel as int and larger ones as long long: 42 goes as int,
    // 3000000000 as long long.
    Write(v >= INT32_MIN && v <= INT32_MAX ? Variant(static_cast<int>(v))
                                           : Variant(static_cast<long long>(v)));
}

// Variant does the conversion to a whole number, and the result still has to pass the range check.
void TIntegerField::DoSetAsFloat(double v) {
    DoSetAsLargeInt(Variant(v).AsInt64());
}

// The inherited version casts to int, which would cut off the upper half of a 64-bit value.
Variant TLargeintField::GetAsVariant() const {
    return ReadIsNull() ? Variant::Null() : Variant(static_cast<long long>(ReadInt()));
}

std::int32_t TLargeintField::GetAsInteger() const {
    std::int64_t v = ReadInt();
    // A value such as 3000000000 raises an error here rather than being silently cut to 32 bits.
    if (v < INT32_MIN || v > INT32_MAX)
        throw EConvertError("The value " + IntToStr(v) + " of field '" + DisplayName() +
                            "' is outside the range of Integer");
    return static_cast<std::int32_t>(v);
}

// ---- floats

Variant TFloatField::GetAsVariant() const {
    return ReadIsNull() ? Variant::Null() : Variant(GetAsFloat());
}

String TFloatField::GetAsString() const {
    return ReadIsNull() ? String() : FloatToStr(GetAsFloat());
}

// Conversion through Variant rounds halves to the even neighbour, so 2.5 gives 2 and 3.5 gives 4;
// a plain cast would drop the fraction.
std::int32_t TFloatField::GetAsInteger() const {
    return Variant(GetAsFloat()).AsInteger();
}

std::int64_t TFloatField::GetAsLargeInt() const {
    return Variant(GetAsFloat()).AsInt64();
}

String TFloatField::GetText(bool displayText) const {
    const String& format = FormatFor(displayText);
    double v = GetAsFloat();
    return format.empty() ? FloatToStr(v) : FormatFloat(format, v);
}

void TFloatField::DoSetAsString(const String& v) {
    // Blank text, including spaces alone, means null rather than zero.
    if (Trim(v).empty()) return Clear();
    double d = 0;
    if (!TryStrToFloat(v, d)) ConvertError(v, "floating point");
    DoSetAsFloat(d);
}

void TFloatField::DoSetAsFloat(double v) {
    Write(Variant(v));
}

Variant TCurrencyField::GetAsVariant() const {
    return ReadIsNull() ? Variant::Null() : Variant(GetAsCurrency());
}

Currency TCurrencyField::GetAsCurrency() const {
    // The amount is taken from the Variant as Currency, with no step through double at this point.
    return ReadIsNull() ? Currency{} : ReadValue().AsCurrency();
}

// ---- BCD

Currency TBCDField::GetAsCurrency() const {
    // Currency keeps four decimals, so a stored 0.123456 becomes 0.1235, held as Raw 1235. The
    // column itself keeps its scale.
    return ReadIsNull() ? Currency{} : Currency::FromDouble(ReadDouble());
}

Variant TBCDField::GetAsVariant() const {
    return ReadIsNull() ? Variant::Null() : Variant(GetAsCurrency());
}

String TBCDField::GetAsString() const {
    return ReadIsNull() ? String() : FloatToStr(GetAsFloat());
}

std::int32_t TBCDField::GetAsInteger() const {
    return Variant(GetAsFloat()).AsInteger();
}

std::int64_t TBCDField::GetAsLargeInt() const {
    return Variant(GetAsFloat()).AsInt64();
}

String TBCDField::GetText(bool displayText) const {
    const String& format = FormatFor(displayText);
    double v = GetAsFloat();
    // The value is already rounded to four decimals before formatting: 1234.567891 with
    // ",0.000000" gives "1,234.567900".
    return format.empty() ? FloatToStr(v) : FormatFloat(format, v);
}

void TBCDField::DoSetAsString(const String& v) {
    if (Trim(v).empty()) return Clear();
    double d = 0;
    if (!TryStrToFloat(v, d)) ConvertError(v, "floating point");
    DoSetAsFloat(d);
}

void TBCDField::DoSetAsCurrency(Currency v) {
    Write(Variant(v.ToDouble()));
}

// ---- booleans

void TBooleanField::SetDisplayValues(const String& values) {
    auto semi = values.find(';');
    String t = semi == String::npos ? values : values.substr(0, semi);
    String f = semi == String::npos ? String() : values.substr(semi + 1);
    if (t.empty() && f.empty()) throw EConvertError("'" + values + "' is not a valid boolean display value");
    trueText_ = t;
    falseText_ = f;
}

Variant TBooleanField::GetAsVariant() const {
    return ReadIsNull() ? Variant::Null() : Variant(GetAsBoolean());
}

String TBooleanField::GetAsString() const {
    if (ReadIsNull()) return String();
    return GetAsBoolean() ? trueText_ : falseText_;
}

void TBooleanField::DoSetAsString(const String& v) {
    String text = Trim(v);
    if (text.empty()) return Clear();
    // Any leading part of a word matches, ignoring case: with True and False, "fa" is false and
    // "T" is true. The true word is tried first, so with "On;Off" a bare "O" means true.
    auto matches = [&](const String& word) {
        return !word.empty() && text.size() <= word.size() && SameText(text, word.substr(0, text.size()));
    };
    if (matches(trueText_))
        DoSetAsBoolean(true);
    else if (matches(falseText_))
        DoSetAsBoolean(false);
    else
        ConvertError(v, "boolean");
}

// ---- dates

Variant TDateTimeField::GetAsVariant() const {
    return ReadIsNull() ? Variant::Null() : Variant(GetAsDateTime());
}

String TDateTimeField::GetText(bool displayText) const {
    TDateTime d = GetAsDateTime();
    // The format applies to display text only; the edit text keeps the plain form chosen by the
    // field type.
    if (displayText && !displayFormat_.empty()) return FormatDateTime(displayFormat_, d);
    switch (DataType()) {
        case ftDate:
            return DateToStr(d);
        case ftTime:
            return TimeToStr(d);
        default:
            return DateTimeToStr(d);
    }
}

void TDateTimeField::DoSetAsString(const String& v) {
    if (Trim(v).empty()) return Clear();
    TDateTime d;
    if (!TryStrToDateTime(v, d)) ConvertError(v, "date and time");
    DoSetAsDateTime(d);
}

void TDateTimeField::DoSetAsDateTime(TDateTime v) {
    // A date field drops the time and a time field drops the date before storing, whatever the
    // caller passed. A date and time field keeps both.
    if (DataType() == ftDate) v = DateOf(v);
    if (DataType() == ftTime) v = TimeOf(v);
    Write(Variant(v));
}

// ---- binary and long data

Variant TBinaryField::GetAsVariant() const {
    return ReadIsNull() ? Variant::Null() : Variant(ReadText());
}

String TBinaryField::GetText(bool) const {
    static constexpr char kHex[] = "0123456789ABCDEF";
    String bytes = ReadText();
    String out;
    out.reserve(bytes.size() * 2);
    // The bytes must be unsigned: with a signed char, 0xAB would be negative and the shift would
    // give a negative index into kHex. Here it yields 10 and 11, written as "AB".
    for (unsigned char c : bytes) {
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

// A fixed placeholder stands in for the content. TextOf handles null first, so a null blob without
// a handler shows a blank instead.
String TBlobField::GetText(bool) const {
    return "(BLOB)";
}
