/*
 * Turns one column of the dataset's current record into typed values and back. Definitions
 * describe the columns, Create turns a definition's type into a field class, and TDataSet, a
 * friend, fills in the private links of the field and its place in TFields. The public As and
 * SetAs calls are not virtual: they forward to protected virtuals, and those reach the record
 * through the Read calls and Write. A field object stores settings and handlers but no cell value,
 * so the same call gives another result once the dataset moves to another record.
 */
#pragma once
// Fields of a dataset: typed views of one column of the dataset's current record, and the field
// definitions they are created from.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/Method.h"
#include "base/Object.h"
#include "base/Variant.h"

class TDataSet;
class TField;

// Apart from ftUnknown, each value is passed to the TField constructor by one class below, so a
// new value needs a class of its own and a case in Create. The values fit one byte.
enum TFieldType : std::uint8_t {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftBlob,
    ftMemo,
    ftLargeint,
    ftWideString,
    ftGuid,
    ftFMTBcd,
    ftWideMemo,
};

// "String", "Integer", ... for messages.
const char* FieldTypeName(TFieldType type);

enum TAlignment : std::uint8_t { taLeftJustify, taRightJustify, taCenter };

// Bit flags, each a distinct power of two, to be combined with |. For example faReadonly |
// faRequired is 6.
enum TFieldAttribute : unsigned {
    faHiddenCol = 1,
    faReadonly = 2,
    faRequired = 4,
    faLink = 8,
    faUnNamed = 16,
    faFixed = 32,
    faLong = 64,
};
using TFieldAttributes = unsigned;

using TFieldNotifyEvent = TMethod<void(TField* Sender)>;
using TFieldGetTextEvent = TMethod<void(TField* Sender, String& Text, bool DisplayText)>;
using TFieldSetTextEvent = TMethod<void(TField* Sender, const String& Text)>;

// Describes one column before a field exists for it. Name, type and number are given at
// construction and have no setter; size, precision and attributes can still be adjusted
// afterwards.
class TFieldDef {
  public:
    // Precision and attributes are not parameters: they start at 0 and are set through their
    // setters once the definition exists.
    TFieldDef(String name, TFieldType type, int size, int fieldNo)
        : name_(std::move(name)), dataType_(type), size_(size), fieldNo_(fieldNo) {}

    const String& Name() const { return name_; }
    TFieldType DataType() const { return dataType_; }
    int Size() const { return size_; }  // texts: characters; BCD: decimals
    void SetSize(int size) { size_ = size; }
    int Precision() const { return precision_; }
    void SetPrecision(int precision) { precision_ = precision; }
    TFieldAttributes Attributes() const { return attributes_; }
    void SetAttributes(TFieldAttributes attributes) { attributes_ = attributes; }
    // Tests a single bit: with attributes 6, asking for faRequired gives 6 & 4 = 4, so true, and
    // asking for faHiddenCol gives 6 & 1 = 0, so false.
    bool HasAttribute(TFieldAttribute a) const { return (attributes_ & a) != 0; }
    bool Required() const { return HasAttribute(faRequired); }
    int FieldNo() const { return fieldNo_; }  // 1-based position among the definitions

  private:
    String name_;
    TFieldType dataType_;
    int size_;
    int precision_ = 0;
    TFieldAttributes attributes_ = 0;
    int fieldNo_;
};

// Keeps the definitions in a vector for access by index and a map beside it for access by name.
// The two must change together, or a name leads to the wrong definition.
class TFieldDefs {
  public:
    explicit TFieldDefs(TDataSet* dataSet) : dataSet_(dataSet) {}

    int Count() const { return static_cast<int>(items_.size()); }
    const TFieldDef& Items(int index) const;  // EListError out of bounds
    const TFieldDef& operator[](int index) const { return Items(index); }
    // The definitions lie by value in a vector, so use the returned reference to finish the new
    // one (precision, attributes) before the next Add or Clear, which can leave it dangling.
    TFieldDef& Add(const String& name, TFieldType type, int size = 0, bool required = false);
    void Clear();
    int IndexOf(const String& name) const;  // without regard to case; -1 when absent
    // The dataset's field-not-found error when absent.
    const TFieldDef& Find(const String& name) const;
    // Hidden columns get fields too (off by default: they are left out of Fields).
    bool HiddenFields() const { return hiddenFields_; }
    void SetHiddenFields(bool on) { hiddenFields_ = on; }

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

  private:
    // Not owned: the dataset must outlive this object wherever the pointer is used.
    TDataSet* dataSet_;
    // The index here is 0-based while FieldNo is 1-based, so the definition at index 0 has FieldNo
    // 1.
    std::vector<TFieldDef> items_;
    // A lookup must lower the name in the same way before asking the map, since the keys
    // themselves are compared exactly.
    std::unordered_map<String, int> byName_;  // Latin-lowercased name -> index
    bool hiddenFields_ = false;
};

// The base of all fields. Values are read from and written to the dataset's current record; a field
// of an empty dataset reads as null.
class TField : public TObject {
  public:
    ~TField() override;
    // A copy would carry the same dataset and index without standing in the dataset's list of
    // fields, so fields are handled by pointer.
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    TDataSet* DataSet() const { return dataSet_; }
    const String& FieldName() const { return fieldName_; }
    TFieldType DataType() const { return dataType_; }
    int Size() const { return size_; }
    int FieldNo() const { return fieldNo_; }
    int Index() const { return index_; }
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    // An empty label means none was set, so setting "" brings the field name back. The result is a
    // reference into the field: copy it if the field may be destroyed or relabelled.
    const String& DisplayLabel() const { return displayLabel_.empty() ? fieldName_ : displayLabel_; }
    void SetDisplayLabel(const String& label);
    const String& DisplayName() const { return DisplayLabel(); }
    // Zero or less means no width was chosen, and the class decides: a TStringField of Size 30
    // then gives 30, one of Size 0 gives 20.
    int DisplayWidth() const { return displayWidth_ > 0 ? displayWidth_ : DefaultWidth(); }
    void SetDisplayWidth(int width);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment alignment);
    bool ReadOnly() const { return readOnly_; }
    // Stores the flag and nothing more; it takes effect when a value is next written.
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
    bool Required() const { return required_; }
    void SetRequired(bool required) { required_ = required; }

    bool IsNull() const;
    Variant Value() const { return GetAsVariant(); }
    Variant AsVariant() const { return GetAsVariant(); }
    String AsString() const { return GetAsString(); }
    // There is no wide virtual to override: the text of GetAsString is taken as UTF-8 and
    // converted, so a derived class supplies just the one text.
    WideString AsWideString() const { return Utf8ToUtf16(GetAsString()); }
    std::int32_t AsInteger() const { return GetAsInteger(); }
    std::int64_t AsLargeInt() const { return GetAsLargeInt(); }
    double AsFloat() const { return GetAsFloat(); }
    Currency AsCurrency() const { return GetAsCurrency(); }
    TDateTime AsDateTime() const { return GetAsDateTime(); }
    bool AsBoolean() const { return GetAsBoolean(); }
    // The edit text and the display text (display formats apply to the latter); OnGetText decides
    // both when assigned. Null gives "".
    String Text() const { return TextOf(false); }
    String DisplayText() const { return TextOf(true); }

    // Writers change the current record (EDatabaseError when the dataset is inactive or empty or the
    // field is read-only; EConvertError for a value the field cannot hold).
    void SetValue(const Variant& v) { SetAsVariant(v); }
    // Null and Empty are dealt with here, before DoSetAsVariant is reached. That is why the
    // overrides can convert the value at once without testing for them.
    void SetAsVariant(const Variant& v);
    void SetAsString(const String& v) { DoSetAsString(v); }
    // Widened to 64 bits without loss, so a derived class has a single integer writer to override
    // and a single place to check the range.
    void SetAsInteger(std::int32_t v) { DoSetAsLargeInt(v); }
    void SetAsLargeInt(std::int64_t v) { DoSetAsLargeInt(v); }
    void SetAsFloat(double v) { DoSetAsFloat(v); }
    void SetAsCurrency(Currency v) { DoSetAsCurrency(v); }
    void SetAsDateTime(TDateTime v) { DoSetAsDateTime(v); }
    void SetAsBoolean(bool v) { DoSetAsBoolean(v); }
    void SetText(const String& text);  // OnSetText when assigned, else SetAsString
    void Clear();                      // null

    const TFieldGetTextEvent& OnGetText() const { return onGetText_; }
    void SetOnGetText(TFieldGetTextEvent e) { onGetText_ = std::move(e); }
    const TFieldSetTextEvent& OnSetText() const { return onSetText_; }
    void SetOnSetText(TFieldSetTextEvent e) { onSetText_ = std::move(e); }
    const TFieldNotifyEvent& OnChange() const { return onChange_; }
    void SetOnChange(TFieldNotifyEvent e) { onChange_ = std::move(e); }

    // A field of the class that stands for the type (TStringField for ftString, ...).
    static std::unique_ptr<TField> Create(TFieldType type);

  protected:
    // Sets the type and alignment alone. Dataset, name, size, number and index keep their defaults
    // until TDataSet fills them in.
    explicit TField(TFieldType type, TAlignment alignment = taLeftJustify);

    // The one pure virtual, so a concrete class must supply it; the other conversions have a base
    // version that stands unless overridden.
    virtual Variant GetAsVariant() const = 0;
    virtual String GetAsString() const;
    virtual std::int32_t GetAsInteger() const;
    virtual std::int64_t GetAsLargeInt() const;
    virtual double GetAsFloat() const;
    virtual Currency GetAsCurrency() const;
    virtual TDateTime GetAsDateTime() const;
    virtual bool GetAsBoolean() const;
    // The base makes no difference between edit and display text. A class that formats its display
    // text overrides this.
    virtual String GetText(bool /*displayText*/) const { return GetAsString(); }

    virtual void DoSetAsVariant(const Variant& v);  // v is neither Null nor Empty
    virtual void DoSetAsString(const String& v);
    virtual void DoSetAsLargeInt(std::int64_t v);
    virtual void DoSetAsFloat(double v);
    virtual void DoSetAsCurrency(Currency v);
    virtual void DoSetAsDateTime(TDateTime v);
    virtual void DoSetAsBoolean(bool v);
    virtual int DefaultWidth() const { return 10; }

    // The record data, through the dataset.
    bool ReadIsNull() const;
    Variant ReadValue() const;  // Null when null
    String ReadText() const;    // "" when null
    // Also serves booleans: TBooleanField takes any value other than 0 as true.
    std::int64_t ReadInt() const;
    double ReadDouble() const;
    void Write(const Variant& v);  // Null clears

    // Being noreturn lets an override that must return a value consist of this call alone, as the
    // refused conversions below do.
    [[noreturn]] void AccessError(const char* typeName) const;
    [[noreturn]] void ConvertError(const String& text, const char* kind) const;

  private:
    // The dataset link, name, size, number and index have no setters; this friendship is how
    // TDataSet gives them their values.
    friend class TDataSet;
    String TextOf(bool displayText) const;

    // Not owned, and null until the field is attached to a dataset.
    TDataSet* dataSet_ = nullptr;
    String fieldName_;
    TFieldType dataType_;
    int size_ = 0;
    // Numbers start at 1, so 0 marks a field not yet tied to a definition.
    int fieldNo_ = 0;
    // Positions start at 0, so -1 marks a field that has no place in the list.
    int index_ = -1;
    bool visible_ = true;
    String displayLabel_;
    int displayWidth_ = 0;
    TAlignment alignment_;
    bool readOnly_ = false;
    bool required_ = false;
    TFieldGetTextEvent onGetText_;
    TFieldSetTextEvent onSetText_;
    TFieldNotifyEvent onChange_;
};

// The record holds text, so typed reads parse it and typed writes format the value before storing
// it. Write is handed text in the inline writers too, even when the caller passes a number in a
// Variant.
class TStringField : public TField {
  public:
    TStringField() : TField(ftString) {}

  protected:
    // For derived classes that keep the text behaviour under another type value.
    explicit TStringField(TFieldType type) : TField(type) {}
    Variant GetAsVariant() const override;
    String GetAsString() const override { return ReadText(); }
    std::int32_t GetAsInteger() const override;
    std::int64_t GetAsLargeInt() const override;
    double GetAsFloat() const override;
    Currency GetAsCurrency() const override;
    TDateTime GetAsDateTime() const override;
    bool GetAsBoolean() const override;  // true when the text begins with T or Y (any case)
    void DoSetAsVariant(const Variant& v) override { Write(Variant(v.AsString())); }
    void DoSetAsString(const String& v) override { Write(Variant(v)); }
    void DoSetAsLargeInt(std::int64_t v) override;
    void DoSetAsFloat(double v) override;
    void DoSetAsCurrency(Currency v) override;
    void DoSetAsDateTime(TDateTime v) override;
    void DoSetAsBoolean(bool v) override;
    int DefaultWidth() const override { return Size() > 0 ? Size() : 20; }
};

// Differs from TStringField in its type value alone: its text is still a String, and UTF-16
// appears when AsWideString is called.
class TWideStringField : public TStringField {
  public:
    TWideStringField() : TStringField(ftWideString) {}
};

// A guid is read and written as plain text by the inherited code; only the type value and the
// default width differ.
class TGuidField : public TStringField {
  public:
    TGuidField() : TStringField(ftGuid) {}

  protected:
    int DefaultWidth() const override { return 38; }
};

// Numbers: right-aligned, shown through FormatFloat when a format is set.
class TNumericField : public TField {
  public:
    const String& DisplayFormat() const { return displayFormat_; }
    void SetDisplayFormat(const String& format) { displayFormat_ = format; }
    const String& EditFormat() const { return editFormat_; }
    void SetEditFormat(const String& format) { editFormat_ = format; }

  protected:
    explicit TNumericField(TFieldType type) : TField(type, taRightJustify) {}
    // The display format for display texts and for edit texts without an edit format.
    const String& FormatFor(bool displayText) const {
        // The || binds tighter than ?:, so the condition is (displayText || editFormat_.empty()).
        // With display format "0.00" and no edit format both texts use "0.00"; with edit format
        // "0.####" the edit text uses that one and the display text stays at "0.00".
        return displayText || editFormat_.empty() ? displayFormat_ : editFormat_;
    }
    // Numbers and dates do not convert into each other here: this reader and the writer below
    // raise an error for all the numeric classes.
    TDateTime GetAsDateTime() const override { AccessError("TDateTime"); }
    void DoSetAsDateTime(TDateTime) override { AccessError("TDateTime"); }

  private:
    String displayFormat_;
    String editFormat_;
};

// One class serves four integer widths: derived classes pass their type and bounds to the
// protected constructor. Variant and boolean writes end in DoSetAsLargeInt, so a range check there
// covers them as well.
class TIntegerField : public TNumericField {
  public:
    TIntegerField() : TIntegerField(ftInteger, INT32_MIN, INT32_MAX) {}
    std::int64_t MinValue() const { return min_; }
    std::int64_t MaxValue() const { return max_; }

  protected:
    TIntegerField(TFieldType type, std::int64_t min, std::int64_t max)
        : TNumericField(type), min_(min), max_(max) {}
    Variant GetAsVariant() const override;
    String GetAsString() const override;
    // The plain cast loses nothing while the bounds lie within 32 bits, as they do for ftInteger,
    // ftSmallint and ftWord. TLargeintField has wider bounds and therefore overrides this.
    std::int32_t GetAsInteger() const override { return static_cast<std::int32_t>(ReadInt()); }
    std::int64_t GetAsLargeInt() const override { return ReadInt(); }
    double GetAsFloat() const override { return static_cast<double>(ReadInt()); }
    // A Currency counts ten-thousandths, hence the factor: 12 becomes Raw 120000, which is
    // 12.0000. For a 32-bit value the product fits well within 64 bits.
    Currency GetAsCurrency() const override { return Currency{ReadInt() * 10000}; }
    bool GetAsBoolean() const override { return ReadInt() != 0; }
    String GetText(bool displayText) const override;
    void DoSetAsVariant(const Variant& v) override { DoSetAsLargeInt(v.AsInt64()); }
    void DoSetAsString(const String& v) override;
    void DoSetAsLargeInt(std::int64_t v) override;
    void DoSetAsFloat(double v) override;
    // Goes by way of double so that a fractional amount is treated by the same rule as any other
    // floating value.
    void DoSetAsCurrency(Currency v) override { DoSetAsFloat(v.ToDouble()); }
    void DoSetAsBoolean(bool v) override { DoSetAsLargeInt(v ? 1 : 0); }
    int DefaultWidth() const override { return 11; }

  private:
    // Held in 64 bits whatever the column's width, so one pair of members can carry the signed,
    // unsigned and 64-bit bounds.
    std::int64_t min_;
    std::int64_t max_;
};

class TSmallintField : public TIntegerField {
  public:
    TSmallintField() : TIntegerField(ftSmallint, INT16_MIN, INT16_MAX) {}

  protected:
    // Room for the longest value, -32768, with its sign.
    int DefaultWidth() const override { return 6; }
};

// Unsigned 16-bit range: 40000 fits here but not in a TSmallintField, and negative values lie
// outside it.
class TWordField : public TIntegerField {
  public:
    TWordField() : TIntegerField(ftWord, 0, UINT16_MAX) {}

  protected:
    int DefaultWidth() const override { return 5; }
};

class TLargeintField : public TIntegerField {
  public:
    TLargeintField() : TIntegerField(ftLargeint, INT64_MIN, INT64_MAX) {}

  protected:
    Variant GetAsVariant() const override;
    // The inherited cast would silently drop the upper bits: 4294967301, which is 2^32 + 5, would
    // come out as 5.
    std::int32_t GetAsInteger() const override;  // EConvertError outside the 32-bit range
    int DefaultWidth() const override { return 15; }
};

// Reads as currency and boolean go through the virtual GetAsFloat, and the inline writers end in
// DoSetAsFloat. A derived class that changes these two changes the rest with them.
class TFloatField : public TNumericField {
  public:
    TFloatField() : TNumericField(ftFloat) {}

  protected:
    explicit TFloatField(TFieldType type) : TNumericField(type) {}
    Variant GetAsVariant() const override;
    String GetAsString() const override;
    // For example 2.5 gives 2 and 3.5 gives 4.
    std::int32_t GetAsInteger() const override;  // rounds half to even
    std::int64_t GetAsLargeInt() const override;
    double GetAsFloat() const override { return ReadDouble(); }
    Currency GetAsCurrency() const override { return Currency::FromDouble(GetAsFloat()); }
    bool GetAsBoolean() const override { return GetAsFloat() != 0; }
    String GetText(bool displayText) const override;
    void DoSetAsVariant(const Variant& v) override { DoSetAsFloat(v.AsDouble()); }
    void DoSetAsString(const String& v) override;
    // A double holds whole numbers exactly up to 2^53; a larger one is stored as the nearest
    // double.
    void DoSetAsLargeInt(std::int64_t v) override { DoSetAsFloat(static_cast<double>(v)); }
    void DoSetAsFloat(double v) override;
    void DoSetAsCurrency(Currency v) override { DoSetAsFloat(v.ToDouble()); }
    void DoSetAsBoolean(bool v) override { DoSetAsFloat(v ? 1 : 0); }
};

// Four fixed decimals: the value is a Currency.
class TCurrencyField : public TFloatField {
  public:
    TCurrencyField() : TFloatField(ftCurrency) {}

  protected:
    Variant GetAsVariant() const override;
    // Reverses the direction of the base class, where GetAsCurrency calls GetAsFloat.
    // GetAsCurrency must therefore stay overridden here too, or the two would call each other
    // without end.
    double GetAsFloat() const override { return GetAsCurrency().ToDouble(); }
    Currency GetAsCurrency() const override;
    // The same reversal for writing: the inherited DoSetAsCurrency calls DoSetAsFloat, so this
    // pair has to be overridden together. A double is brought to four decimals before it reaches
    // the record.
    void DoSetAsFloat(double v) override { DoSetAsCurrency(Currency::FromDouble(v)); }
    void DoSetAsCurrency(Currency v) override { Write(Variant(v)); }
};

// A decimal column held as a Currency: every read is rounded to four decimals, whatever the scale of
// the column (Size); readers that need more go to the column itself.
class TBCDField : public TNumericField {
  public:
    TBCDField() : TNumericField(ftBCD) {}
    int Precision() const { return precision_; }
    void SetPrecision(int precision) { precision_ = precision; }

  protected:
    Variant GetAsVariant() const override;
    String GetAsString() const override;
    std::int32_t GetAsInteger() const override;
    std::int64_t GetAsLargeInt() const override;
    // Starts from the rounded Currency and not from the column's double, so AsFloat and AsCurrency
    // agree on the same four decimals.
    double GetAsFloat() const override { return GetAsCurrency().ToDouble(); }
    Currency GetAsCurrency() const override;
    // Raw is the whole count of ten-thousandths, so the test is exact: 0.0001 has Raw 1 and is
    // true, while a cell of 0.00004 has been rounded to 0 and is false.
    bool GetAsBoolean() const override { return GetAsCurrency().Raw != 0; }
    String GetText(bool displayText) const override;
    void DoSetAsVariant(const Variant& v) override { DoSetAsCurrency(v.AsCurrency()); }
    void DoSetAsString(const String& v) override;
    void DoSetAsLargeInt(std::int64_t v) override { DoSetAsCurrency(Currency{v * 10000}); }
    void DoSetAsFloat(double v) override { DoSetAsCurrency(Currency::FromDouble(v)); }
    // Variant, integer, floating and boolean writes all arrive here, the boolean by way of
    // DoSetAsLargeInt.
    void DoSetAsCurrency(Currency v) override;
    void DoSetAsBoolean(bool v) override { DoSetAsLargeInt(v ? 1 : 0); }
    // A precision of 10 gives a width of 12; a precision of 0 counts as not given and falls back
    // to 20.
    int DefaultWidth() const override { return precision_ > 0 ? precision_ + 2 : 20; }

  private:
    int precision_ = 0;
};

// A decimal of more than 18 digits, kept at the full precision of a double.
class TFMTBCDField : public TFloatField {
  public:
    // Built on TFloatField and not on TBCDField, so AsFloat returns the stored double without
    // rounding to four decimals. The precision set here affects the default width and not the
    // value.
    TFMTBCDField() : TFloatField(ftFMTBcd) {}
    int Precision() const { return precision_; }
    void SetPrecision(int precision) { precision_ = precision; }

  protected:
    int DefaultWidth() const override { return precision_ > 0 ? precision_ + 2 : 20; }

  private:
    int precision_ = 0;
};

class TBooleanField : public TField {
  public:
    TBooleanField() : TField(ftBoolean) {}
    // "True;False": the texts of the two values.
    String DisplayValues() const { return trueText_ + ";" + falseText_; }
    // Takes both texts in the form DisplayValues returns, as in "Yes;No". The semicolon separates
    // them, so the true text cannot contain one.
    void SetDisplayValues(const String& values);

  protected:
    Variant GetAsVariant() const override;
    String GetAsString() const override;
    // Normalised through GetAsBoolean: a stored -1 still reads as 1, and the 64-bit and floating
    // readers below follow this result.
    std::int32_t GetAsInteger() const override { return GetAsBoolean() ? 1 : 0; }
    std::int64_t GetAsLargeInt() const override { return GetAsInteger(); }
    double GetAsFloat() const override { return GetAsInteger(); }
    Currency GetAsCurrency() const override { AccessError("Currency"); }
    TDateTime GetAsDateTime() const override { AccessError("TDateTime"); }
    bool GetAsBoolean() const override { return ReadInt() != 0; }
    void DoSetAsVariant(const Variant& v) override { DoSetAsBoolean(v.AsBoolean()); }
    // The empty text needs its own rule because it is a prefix of both texts. With the default
    // texts "t" means true and "fal" means false.
    void DoSetAsString(const String& v) override;  // a prefix of either text, any case; "" clears
    void DoSetAsLargeInt(std::int64_t v) override { DoSetAsBoolean(v != 0); }
    // Compared without rounding, so 0.4 is stored as true.
    void DoSetAsFloat(double v) override { DoSetAsBoolean(v != 0); }
    void DoSetAsCurrency(Currency) override { AccessError("Currency"); }
    void DoSetAsDateTime(TDateTime) override { AccessError("TDateTime"); }
    void DoSetAsBoolean(bool v) override { Write(Variant(v)); }
    int DefaultWidth() const override { return 5; }

  private:
    String trueText_ = "True";
    String falseText_ = "False";
};

// The value is a day count held in a double, with the time of day as the fraction: .25 is six in
// the morning, .5 is noon. This is why floating access works while integer, currency and boolean
// access raise an error.
class TDateTimeField : public TField {
  public:
    TDateTimeField() : TField(ftDateTime) {}
    const String& DisplayFormat() const { return displayFormat_; }
    void SetDisplayFormat(const String& format) { displayFormat_ = format; }

  protected:
    explicit TDateTimeField(TFieldType type) : TField(type) {}
    Variant GetAsVariant() const override;
    // The reverse of TField, where GetText calls GetAsString. GetText must therefore stay
    // overridden in this class and must not call GetAsString, or the two would recurse.
    String GetAsString() const override { return GetText(false); }
    std::int32_t GetAsInteger() const override { AccessError("Integer"); }
    std::int64_t GetAsLargeInt() const override { AccessError("Largeint"); }
    double GetAsFloat() const override { return ReadDouble(); }
    Currency GetAsCurrency() const override { AccessError("Currency"); }
    TDateTime GetAsDateTime() const override { return TDateTime(ReadDouble()); }
    bool GetAsBoolean() const override { AccessError("Boolean"); }
    // With a display format: FormatDateTime; otherwise the type's own text (DateTimeToStr, DateToStr
    // or TimeToStr).
    String GetText(bool displayText) const override;
    void DoSetAsVariant(const Variant& v) override { DoSetAsDateTime(v.AsDateTime()); }
    void DoSetAsString(const String& v) override;  // "" clears
    void DoSetAsLargeInt(std::int64_t) override { AccessError("Largeint"); }
    void DoSetAsFloat(double v) override { DoSetAsDateTime(TDateTime(v)); }
    void DoSetAsCurrency(Currency) override { AccessError("Currency"); }
    // Variant and floating writes end here, for the date and time classes as well.
    void DoSetAsDateTime(TDateTime v) override;
    void DoSetAsBoolean(bool) override { AccessError("Boolean"); }
    int DefaultWidth() const override { return 18; }

  private:
    String displayFormat_;
};

// Shares all reading and writing with TDateTimeField; the type value is what selects the date-only
// text when no display format is set.
class TDateField : public TDateTimeField {
  public:
    TDateField() : TDateTimeField(ftDate) {}

  protected:
    int DefaultWidth() const override { return 10; }
};

// Like TDateField, it adds a type value and a width; the type value selects the time-only text.
class TTimeField : public TDateTimeField {
  public:
    TTimeField() : TDateTimeField(ftTime) {}

  protected:
    int DefaultWidth() const override { return 10; }
};

// Raw bytes: AsString gives them as they are, the display text as hex pairs.
class TBinaryField : public TField {
  protected:
    // The constructor is protected and there is no public one, so objects are made through the
    // derived classes.
    explicit TBinaryField(TFieldType type) : TField(type) {}
    Variant GetAsVariant() const override;
    String GetAsString() const override { return ReadText(); }
    String GetText(bool displayText) const override;
    std::int32_t GetAsInteger() const override { AccessError("Integer"); }
    std::int64_t GetAsLargeInt() const override { AccessError("Largeint"); }
    double GetAsFloat() const override { AccessError("Float"); }
    Currency GetAsCurrency() const override { AccessError("Currency"); }
    TDateTime GetAsDateTime() const override { AccessError("TDateTime"); }
    bool GetAsBoolean() const override { AccessError("Boolean"); }
    // The text is handed on as raw bytes. No hex is decoded here although the display text is hex:
    // writing "4A" passes on two characters, not one byte.
    void DoSetAsVariant(const Variant& v) override { Write(Variant(v.AsString())); }
    void DoSetAsString(const String& v) override { Write(Variant(v)); }
};

class TBytesField : public TBinaryField {
  public:
    TBytesField() : TBinaryField(ftBytes) {}

  protected:
    explicit TBytesField(TFieldType type) : TBinaryField(type) {}
};

// Derives from TBytesField, so code that looks for a TBytesField by class finds both kinds.
class TVarBytesField : public TBytesField {
  public:
    TVarBytesField() : TBytesField(ftVarBytes) {}
};

// Long data. A blob shows "(BLOB)"; memos show their text.
class TBlobField : public TBinaryField {
  public:
    TBlobField() : TBinaryField(ftBlob) {}

  protected:
    explicit TBlobField(TFieldType type) : TBinaryField(type) {}
    // Replaces the hex pairs of TBinaryField for display, so showing a large blob does not spell
    // out its bytes.
    String GetText(bool displayText) const override;
};

class TMemoField : public TBlobField {
  public:
    TMemoField() : TBlobField(ftMemo) {}

  protected:
    explicit TMemoField(TFieldType type) : TBlobField(type) {}
    // Ignores the flag and returns the whole text for editing and display alike, which undoes the
    // placeholder inherited from TBlobField.
    String GetText(bool) const override { return ReadText(); }
};

// Adds a type value alone; reading, writing and display are those of TMemoField.
class TWideMemoField : public TMemoField {
  public:
    TWideMemoField() : TMemoField(ftWideMemo) {}
};

// The fields of a dataset, in display order.
class TFields {
  public:
    int Count() const { return static_cast<int>(items_.size()); }
    TField* Fields(int index) const;  // EListError out of bounds
    TField* operator[](int index) const { return Fields(index); }
    // Absence is an ordinary result here, unlike in TFieldDefs::Find, so test the pointer before
    // using it.
    TField* FindField(const String& name) const;  // without regard to case; nullptr when absent

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

  private:
    // There is no public way to add, remove or reorder fields; TDataSet does that through this
    // friendship.
    friend class TDataSet;
    // Plain pointers that this class does not delete, so a field must be taken out of the list
    // before it is destroyed.
    std::vector<TField*> items_;
    // Lookup table beside the vector: a change to the list or its order has to be carried over
    // here, or FindField goes astray.
    std::unordered_map<String, int> byName_;
};
