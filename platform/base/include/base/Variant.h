#pragma once
// Variant: the host's dynamically typed value. Value semantics (copying a variant array copies its
// elements); an object reference is shared.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <variant>
#include <vector>

#include "base/DateTime.h"
#include "base/Text.h"

// Type codes as VarType answers them.
enum : std::uint16_t {
    varEmpty = 0,
    varNull = 1,
    varSmallint = 2,
    varInteger = 3,
    varSingle = 4,
    varDouble = 5,
    varCurrency = 6,
    varDate = 7,
    varOleStr = 8,
    varDispatch = 9,
    varBoolean = 11,
    varVariant = 12,
    varInt64 = 20,
    varString = 256,
    varUString = 258,
    varTypeMask = 0x0FFF,
    varArray = 0x2000,
};

// Fixed point with four decimals, as the host's currency type.
struct Currency {
    std::int64_t Raw = 0;                  // value * 10000
    static Currency FromDouble(double v);  // rounds half away from zero; EConvertError when out of range
    double ToDouble() const { return static_cast<double>(Raw) / 10000.0; }
    friend constexpr auto operator<=>(Currency, Currency) = default;
};

// Anything a variant can reference as an object (a recordset, for one).
class VariantObject {
  public:
    virtual ~VariantObject() = default;
};

class Variant {
  public:
    struct NullTag {};

    Variant() = default;  // Empty
    Variant(NullTag) : v_(NullTag{}) {}
    Variant(bool b) : v_(b) {}
    Variant(std::int16_t i) : v_(i) {}
    Variant(int i) : v_(static_cast<std::int32_t>(i)) {}
    Variant(long i) : v_(static_cast<std::int64_t>(i)) {}
    Variant(long long i) : v_(static_cast<std::int64_t>(i)) {}
    Variant(float f) : v_(f) {}
    Variant(double d) : v_(d) {}
    Variant(Currency c) : v_(c) {}
    Variant(TDateTime d) : v_(d) {}
    Variant(const char* s) : v_(Text{String(s), varUString}) {}
    Variant(std::string_view s) : v_(Text{String(s), varUString}) {}
    Variant(const String& s) : v_(Text{s, varUString}) {}
    Variant(String&& s) : v_(Text{std::move(s), varUString}) {}
    Variant(const WideString& s);  // a wide text: VarType varOleStr
    Variant(std::shared_ptr<VariantObject> obj) : v_(std::move(obj)) {}

    static Variant Null() { return Variant(NullTag{}); }
    // A text that reports the given code (varOleStr, varString or varUString).
    static Variant TextOf(String s, std::uint16_t code);
    // A one-dimensional array with bounds low..high, elements Empty.
    static Variant Array(int low, int high);
    // An array with bounds 0..n-1 holding the given elements.
    static Variant ArrayOf(std::initializer_list<Variant> items);
    static Variant ArrayOf(std::vector<Variant> items);

    std::uint16_t Type() const;  // as VarType
    bool IsEmpty() const { return v_.index() == 0; }
    bool IsNull() const { return std::holds_alternative<NullTag>(v_); }
    bool IsArray() const { return std::holds_alternative<ArrayBox>(v_); }
    bool IsText() const { return std::holds_alternative<Text>(v_); }
    bool IsNumeric() const;  // integers, floats, currency, boolean
    bool IsObject() const { return std::holds_alternative<std::shared_ptr<VariantObject>>(v_); }

    // Conversions. Empty converts to 0, "" or false; Null and arrays raise EVariantError, texts that are
    // not numbers raise EConvertError (AsString of Null gives "" like VarToStr).
    String AsString() const;
    // The bytes of a text without a copy; empty for anything else.
    std::string_view TextView() const {
        const Text* t = std::get_if<Text>(&v_);
        return t ? std::string_view(t->s) : std::string_view();
    }
    WideString AsWideString() const;
    std::int32_t AsInteger() const;  // floats round half to even, as the host does; out of range: error
    std::int64_t AsInt64() const;
    double AsDouble() const;
    bool AsBoolean() const;        // numbers: not 0; texts "true"/"false" (any case) or a number
    TDateTime AsDateTime() const;  // numbers as day counts, texts by StrToDateTime
    Currency AsCurrency() const;
    std::shared_ptr<VariantObject> AsObject() const;  // nullptr when not an object

    // Arrays (EVariantError when not an array or out of bounds).
    int LowBound() const;
    int HighBound() const;
    const Variant& operator[](int index) const;
    Variant& operator[](int index);
    const std::vector<Variant>& Elements() const;

    // Exact equality of type family and value (texts by bytes, numbers by value).
    friend bool operator==(const Variant& a, const Variant& b);

  private:
    struct Text {
        String s;
        std::uint16_t code;
    };
    struct ArrayBox {
        int low = 0;
        std::unique_ptr<std::vector<Variant>> items;
        ArrayBox() : items(std::make_unique<std::vector<Variant>>()) {}
        ArrayBox(const ArrayBox& o) : low(o.low), items(std::make_unique<std::vector<Variant>>(*o.items)) {}
        ArrayBox(ArrayBox&&) noexcept = default;
        ArrayBox& operator=(const ArrayBox& o) {
            if (this != &o) {
                low = o.low;
                items = std::make_unique<std::vector<Variant>>(*o.items);
            }
            return *this;
        }
        ArrayBox& operator=(ArrayBox&&) noexcept = default;
    };
    using Storage =
        std::variant<std::monostate, NullTag, bool, std::int16_t, std::int32_t, std::int64_t, float, double,
                     Currency, TDateTime, Text, ArrayBox, std::shared_ptr<VariantObject>>;
    Storage v_;
    friend int VarCompare(const Variant&, const Variant&, bool);
};

inline const Variant NullVariant = Variant::Null();

std::uint16_t VarType(const Variant& v);
inline bool VarIsNull(const Variant& v) {
    return v.IsNull();
}
inline bool VarIsEmpty(const Variant& v) {
    return v.IsEmpty();
}
inline bool VarIsArray(const Variant& v) {
    return v.IsArray();
}
inline bool VarIsStr(const Variant& v) {
    return v.IsText();
}
bool VarIsNullOrEmpty(const Variant& v);
String VarToStr(const Variant& v);  // "" for Null and Empty
WideString VarToWideStr(const Variant& v);
Variant VarArrayCreate(int low, int high);
Variant VarArrayOf(std::initializer_list<Variant> items);
int VarArrayLowBound(const Variant& v, int dim = 1);
int VarArrayHighBound(const Variant& v, int dim = 1);
// <0, 0, >0. Empty and Null first (Empty before Null); numbers, dates, currency and booleans by value;
// texts by bytes or, with ignoreCase, Latin letters without case; a text against a number compares as
// numbers when the text is one, else as texts; arrays element by element, then by length.
int VarCompare(const Variant& a, const Variant& b, bool ignoreCase = false);
inline bool VarSameValue(const Variant& a, const Variant& b, bool ignoreCase = false) {
    return VarCompare(a, b, ignoreCase) == 0;
}
// The name of a type code ("Null", "Integer", "String", ...) for messages.
String VarTypeName(std::uint16_t code);
