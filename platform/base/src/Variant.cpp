/*
 * Implements a variant value: a tagged union of empty, null, scalars, text, arrays and object
 * references, with conversions between them and one ordering over them. The alternative held in v_
 * decides the reported type code and the branch each conversion takes. AsDouble and AsInt64 do the
 * numeric work; the integer, currency, date and boolean conversions build on them. Text that does
 * not parse raises EConvertError, while a kind with no such conversion raises EVariantError
 * through CastError. VarCompare uses the same conversions to compare mixed kinds, and operator==
 * adds stricter kind checks before calling it.
 */
#include "base/Variant.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/Exceptions.h"
#include "base/Numbers.h"
#include "base/StrUtils.h"

namespace {

[[noreturn]] void CastError(std::uint16_t from, const char* to) {
    throw EVariantError("无法将类型为 (" + VarTypeName(from) + ") 的变体转换为类型 (" + to + ")");
}

// Banker's rounding, as the host rounds floats to integers.
double RoundHalfEven(double v) {
    // nearbyint follows the current floating-point rounding mode, so ties go to the even neighbour
    // under the default mode: 2.5 gives 2 and 3.5 gives 4.
    return std::nearbyint(v);
}

}  // namespace

Currency Currency::FromDouble(double v) {
    double scaled = v * 10000.0;
    // The limit lies just below the largest 64-bit integer, so the llround below cannot overflow.
    // NaN and infinities are refused here too. For example 1e16 scales to 1e20 and raises.
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.2e18)
        throw EConvertError("数值 " + FloatToStr(v) + " 超出货币类型的范围");
    // Round on the decimal value so that 1.00005 becomes 1.0001 and not 1.0000.
    double r = RoundTo(v, 4) * 10000.0;
    // Multiplying by 10000 can leave a tiny binary error, so the product is rounded to the nearest
    // whole number instead of being truncated, which could lose one unit.
    return Currency{static_cast<std::int64_t>(std::llround(r))};
}

// Wide text is kept as UTF-8 like other text; the varOleStr code is what remembers where it came
// from.
Variant::Variant(const WideString& s) : v_(Text{Utf16ToUtf8(s), varOleStr}) {}

// The code is stored unchecked and is what Type later reports, so the caller must pass one of the
// string codes.
Variant Variant::TextOf(String s, std::uint16_t code) {
    Variant v;
    v.v_ = Text{std::move(s), code};
    return v;
}

Variant Variant::Array(int low, int high) {
    // A high bound one below the low bound is allowed and makes an empty array, so (0, -1) passes
    // and (0, -2) raises.
    if (high < low - 1) throw EVariantError("变体数组的上下界无效");
    Variant v;
    ArrayBox box;
    box.low = low;
    // Widening before the subtraction keeps bounds far apart from overflowing int. Bounds 1 and 3
    // give 3 - 1 + 1 = 3 elements, which start as Empty.
    box.items->resize(static_cast<std::size_t>(static_cast<long long>(high) - low + 1));
    v.v_ = std::move(box);
    return v;
}

Variant Variant::ArrayOf(std::initializer_list<Variant> items) {
    return ArrayOf(std::vector<Variant>(items));
}

// The lower bound is left at ArrayBox's default; the upper one follows from the number of items.
Variant Variant::ArrayOf(std::vector<Variant> items) {
    Variant v;
    ArrayBox box;
    *box.items = std::move(items);
    v.v_ = std::move(box);
    return v;
}

// The case numbers are positions in v_'s list of alternatives. IsNumeric depends on the same
// order, so moving or inserting an alternative means changing both. Text reports the code stored
// with it, because several string codes share one alternative.
std::uint16_t Variant::Type() const {
    switch (v_.index()) {
        case 0:
            return varEmpty;
        case 1:
            return varNull;
        case 2:
            return varBoolean;
        case 3:
            return varSmallint;
        case 4:
            return varInteger;
        case 5:
            return varInt64;
        case 6:
            return varSingle;
        case 7:
            return varDouble;
        case 8:
            return varCurrency;
        case 9:
            return varDate;
        case 10:
            return std::get<Text>(v_).code;
        case 11:
            return varArray | varVariant;
        default:
            return varDispatch;
    }
}

bool Variant::IsNumeric() const {
    // Spans Boolean to Currency. Dates sit at index 9, just outside, so callers that accept dates
    // test for them separately.
    return v_.index() >= 2 && v_.index() <= 8;
}

String Variant::AsString() const {
    return std::visit(
        [this](const auto& x) -> String {
            using T = std::decay_t<decltype(x)>;
            // Null reads as empty text here, although the numeric conversions refuse it.
            if constexpr (std::is_same_v<T, std::monostate> || std::is_same_v<T, NullTag>) {
                return String();
            } else if constexpr (std::is_same_v<T, bool>) {
                return x ? "True" : "False";
            } else if constexpr (std::is_same_v<T, std::int16_t> || std::is_same_v<T, std::int32_t> ||
                                 std::is_same_v<T, std::int64_t>) {
                return IntToStr(x);
            } else if constexpr (std::is_same_v<T, float>) {
                // The shortest text of the single, not of its widened double (0.1f is "0.1").
                char buf[32];
                // to_chars writes no terminating zero, so the text is cut at res.ptr. Parsing it
                // back as a double lets FloatToStr format 0.1 rather than the widened
                // 0.10000000149011612.
                auto res = std::to_chars(buf, buf + sizeof buf, x);
                return FloatToStr(std::strtod(String(buf, res.ptr).c_str(), nullptr));
            } else if constexpr (std::is_same_v<T, double>) {
                return FloatToStr(x);
            } else if constexpr (std::is_same_v<T, Currency>) {
                return FloatToStr(x.ToDouble());
            } else if constexpr (std::is_same_v<T, TDateTime>) {
                // A value with no whole days is a plain time of day, so 0.5 prints without a date.
                // Zero itself takes the date branch.
                if (x.Value != 0 && std::trunc(x.Value) == 0) return TimeToStr(x);
                return DateTimeToStr(x);
            } else if constexpr (std::is_same_v<T, Text>) {
                return x.s;
            } else {
                CastError(Type(), "String");
            }
        },
        v_);
}

WideString Variant::AsWideString() const {
    return Utf8ToUtf16(AsString());
}

// Empty counts as 0, but Null, arrays and objects raise EVariantError. An Int64 beyond 2^53 may
// lose its low digits here, which is why integer paths avoid this method.
double Variant::AsDouble() const {
    return std::visit(
        [this](const auto& x) -> double {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return 0.0;
            } else if constexpr (std::is_same_v<T, bool>) {
                return x ? 1.0 : 0.0;
            } else if constexpr (std::is_arithmetic_v<T>) {
                return static_cast<double>(x);
            } else if constexpr (std::is_same_v<T, Currency>) {
                return x.ToDouble();
            } else if constexpr (std::is_same_v<T, TDateTime>) {
                return x.Value;
            } else if constexpr (std::is_same_v<T, Text>) {
                double d;
                if (TryStrToFloat(x.s, d)) return d;
                throw EConvertError("'" + x.s + "' is not a valid floating point value");
            } else {
                CastError(Type(), "Double");
            }
        },
        v_);
}

std::int64_t Variant::AsInt64() const {
    return std::visit(
        [this](const auto& x) -> std::int64_t {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return 0;
            } else if constexpr (std::is_same_v<T, bool>) {
                return x ? 1 : 0;
            } else if constexpr (std::is_integral_v<T>) {
                return x;
            } else if constexpr (std::is_same_v<T, Text>) {
                std::int64_t i;
                // Whole-number text is tried first so that large values keep every digit; going
                // through a double would round beyond 2^53. Text such as "1.5e3" falls through to
                // the float parse and gives 1500.
                if (TryStrToInt64(x.s, i)) return i;
                double d;
                if (!TryStrToFloat(x.s, d)) throw EConvertError("'" + x.s + "' is not a valid integer value");
                double r = RoundHalfEven(d);
                // The bound equals 2^63 as a double, so the lower end is included and the upper
                // end is not. The negated form also rejects NaN, for which both comparisons are
                // false.
                if (!(r >= -9.2233720368547758e18 && r < 9.2233720368547758e18))
                    throw EConvertError("'" + x.s + "' is not a valid integer value");
                return static_cast<std::int64_t>(r);
            } else if constexpr (std::is_same_v<T, NullTag> || std::is_same_v<T, ArrayBox> ||
                                 std::is_same_v<T, std::shared_ptr<VariantObject>>) {
                CastError(Type(), "Int64");
            } else {
                // Single, Double, Currency and Date values arrive here. A date of 40909.5 rounds
                // to 40910, the even neighbour.
                double r = RoundHalfEven(AsDouble());
                if (!(r >= -9.2233720368547758e18 && r < 9.2233720368547758e18)) CastError(Type(), "Int64");
                return static_cast<std::int64_t>(r);
            }
        },
        v_);
}

std::int32_t Variant::AsInteger() const {
    std::int64_t v = AsInt64();
    // The narrower range is checked after AsInt64 has succeeded, so 2^40 raises EConvertError
    // here, while a Double too large even for 64 bits has already raised EVariantError.
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        throw EConvertError("数值 " + IntToStr(v) + " 超出整数类型的范围");
    return static_cast<std::int32_t>(v);
}

bool Variant::AsBoolean() const {
    if (IsEmpty()) return false;
    if (auto* b = std::get_if<bool>(&v_)) return *b;
    if (auto* t = std::get_if<Text>(&v_)) {
        // The words match without regard to case or surrounding blanks. Other text must parse as a
        // number, so "0" is false and "yes" raises.
        if (SameText(Trim(t->s), "true")) return true;
        if (SameText(Trim(t->s), "false")) return false;
        double d;
        if (TryStrToFloat(t->s, d)) return d != 0;
        throw EConvertError("'" + t->s + "' is not a valid boolean value");
    }
    if (IsNumeric() || std::holds_alternative<TDateTime>(v_)) return AsDouble() != 0;
    CastError(Type(), "Boolean");
}

TDateTime Variant::AsDateTime() const {
    if (auto* d = std::get_if<TDateTime>(&v_)) return *d;
    if (auto* t = std::get_if<Text>(&v_)) {
        TDateTime d;
        // The date reading comes before the numeric one, so "20120101" means 1 January 2012 and
        // not that many days.
        if (TryStrToDateTime(t->s, d)) return d;
        double n;
        if (TryStrToFloat(t->s, n)) return TDateTime(n);
        throw EConvertError("'" + t->s + "' is not a valid date");
    }
    // Numbers are taken as day counts, and Empty becomes day zero. Null, arrays and objects end in
    // CastError.
    if (IsEmpty() || IsNumeric()) return TDateTime(AsDouble());
    CastError(Type(), "Date");
}

Currency Variant::AsCurrency() const {
    // A stored currency is returned as it is, which spares it the trip through a double and a
    // second rounding.
    if (auto* c = std::get_if<Currency>(&v_)) return *c;
    return Currency::FromDouble(AsDouble());
}

std::shared_ptr<VariantObject> Variant::AsObject() const {
    if (auto* o = std::get_if<std::shared_ptr<VariantObject>>(&v_)) return *o;
    // Unlike the other conversions this one does not raise: a variant of another kind answers
    // nullptr.
    return nullptr;
}

int Variant::LowBound() const {
    auto* a = std::get_if<ArrayBox>(&v_);
    if (!a) throw EVariantError("变体不是数组");
    return a->low;
}

int Variant::HighBound() const {
    auto* a = std::get_if<ArrayBox>(&v_);
    if (!a) throw EVariantError("变体不是数组");
    // An empty array answers one below its low bound, so a loop from low to high runs zero times.
    return a->low + static_cast<int>(a->items->size()) - 1;
}

// Positions in the vector count from 0 whatever the low bound is. The reference points into this
// variant's own storage, so it must not outlive it.
const std::vector<Variant>& Variant::Elements() const {
    auto* a = std::get_if<ArrayBox>(&v_);
    if (!a) throw EVariantError("变体不是数组");
    return *a->items;
}

const Variant& Variant::operator[](int index) const {
    // The cast is harmless because the other overload changes nothing itself; it checks the index
    // and returns a reference.
    return const_cast<Variant&>(*this)[index];
}

Variant& Variant::operator[](int index) {
    auto* a = std::get_if<ArrayBox>(&v_);
    if (!a) throw EVariantError("变体不是数组");
    // With a low bound of 1, index 3 becomes position 2 and index 0 becomes -1, which raises. The
    // wide type keeps the subtraction from overflowing.
    long long pos = static_cast<long long>(index) - a->low;
    if (pos < 0 || pos >= static_cast<long long>(a->items->size()))
        throw EVariantError("变体数组索引越界 (" + std::to_string(index) + ")");
    return (*a->items)[static_cast<std::size_t>(pos)];
}

bool operator==(const Variant& a, const Variant& b) {
    // Text and non-text are unequal here even when VarCompare would rate them the same, as with
    // "1" and 1.
    if (a.IsText() != b.IsText() || a.IsArray() != b.IsArray() || a.IsObject() != b.IsObject()) return false;
    if (a.IsNull() != b.IsNull() || a.IsEmpty() != b.IsEmpty()) return false;
    return VarCompare(a, b, false) == 0;
}

std::uint16_t VarType(const Variant& v) {
    return v.Type();
}

bool VarIsNullOrEmpty(const Variant& v) {
    return v.IsNull() || v.IsEmpty();
}

String VarToStr(const Variant& v) {
    return v.AsString();
}

WideString VarToWideStr(const Variant& v) {
    return v.AsWideString();
}

Variant VarArrayCreate(int low, int high) {
    return Variant::Array(low, high);
}

Variant VarArrayOf(std::initializer_list<Variant> items) {
    return Variant::ArrayOf(items);
}

int VarArrayLowBound(const Variant& v, int dim) {
    // Dimensions count from 1, and the check comes before the test that v is an array.
    if (dim != 1) throw EVariantError("变体数组只有一维");
    return v.LowBound();
}

int VarArrayHighBound(const Variant& v, int dim) {
    if (dim != 1) throw EVariantError("变体数组只有一维");
    return v.HighBound();
}

namespace {

int Sign(double d) {
    return d < 0 ? -1 : (d > 0 ? 1 : 0);
}

int CompareTexts(const String& a, const String& b, bool ignoreCase) {
    int c = ignoreCase ? CompareText(a, b) : CompareStr(a, b);
    // Reduced to -1, 0 or 1 because VarCompare passes the result on and may negate it.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Empty, Null, scalars, arrays, objects.
int Rank(const Variant& v) {
    if (v.IsEmpty()) return 0;
    if (v.IsNull()) return 1;
    if (v.IsArray()) return 3;
    if (v.IsObject()) return 4;
    return 2;
}

bool IsIntegral(std::uint16_t t) {
    // Boolean is included, so true compares equal to 1.
    return t == varSmallint || t == varInteger || t == varInt64 || t == varBoolean;
}

}  // namespace

// Returns -1, 0 or 1. Different ranks decide at once, so Null comes before the number 0; within a
// rank the comparison depends on the kind.
int VarCompare(const Variant& a, const Variant& b, bool ignoreCase) {
    int ra = Rank(a), rb = Rank(b);
    if (ra != rb) return ra < rb ? -1 : 1;
    switch (ra) {
        case 0:
        case 1:
            return 0;
        case 3: {
            const auto& ea = a.Elements();
            const auto& eb = b.Elements();
            // Elements are compared in order and the first difference decides. If the shorter
            // array matches the start of the longer, it comes first. Low bounds play no part.
            std::size_t n = std::min(ea.size(), eb.size());
            for (std::size_t i = 0; i < n; ++i)
                if (int c = VarCompare(ea[i], eb[i], ignoreCase)) return c;
            return ea.size() == eb.size() ? 0 : (ea.size() < eb.size() ? -1 : 1);
        }
        case 4: {
            auto pa = a.AsObject().get(), pb = b.AsObject().get();
            // Objects compare by identity. std::less gives unrelated pointers a consistent order,
            // but that order says nothing about their contents.
            return pa == pb ? 0 : (std::less<>()(pa, pb) ? -1 : 1);
        }
        default:
            break;
    }
    if (a.IsText() && b.IsText()) {
        return CompareTexts(std::get<Variant::Text>(a.v_).s, std::get<Variant::Text>(b.v_).s, ignoreCase);
    }
    // The text is put on the left whichever side it came from, and the sign is turned back at the
    // end. "10" against 9 gives 1; 9 against "10" computes the same 1 and returns -1.
    if (a.IsText() || b.IsText()) {
        const Variant& text = a.IsText() ? a : b;
        const Variant& other = a.IsText() ? b : a;
        const String& s = std::get<Variant::Text>(text.v_).s;
        double n;
        TDateTime d;
        int c;
        if (TryStrToFloat(s, n))
            c = Sign(n - other.AsDouble());
        else if (other.Type() == varDate && TryStrToDateTime(s, d))
            c = Sign(d.Value - other.AsDouble());
        else
            c = CompareTexts(s, other.AsString(), ignoreCase);
        return a.IsText() ? c : -c;
    }
    if (IsIntegral(a.Type()) && IsIntegral(b.Type())) {
        // Compared as 64-bit integers because doubles cannot tell 9007199254740993 from
        // 9007199254740992.
        std::int64_t x = a.AsInt64(), y = b.AsInt64();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    double x = a.AsDouble(), y = b.AsDouble();
    return x < y ? -1 : (x > y ? 1 : 0);
}

String VarTypeName(std::uint16_t code) {
    // The element type is named by a second call with the array bit masked off, giving "Array of
    // Variant". varTypeMask must exclude varArray or the recursion would not end.
    if (code & varArray) return "Array of " + VarTypeName(code & varTypeMask);
    switch (code) {
        case varEmpty:
            return "Empty";
        case varNull:
            return "Null";
        case varSmallint:
            return "Smallint";
        case varInteger:
            return "Integer";
        case varSingle:
            return "Single";
        case varDouble:
            return "Double";
        case varCurrency:
            return "Currency";
        case varDate:
            return "Date";
        case varOleStr:
            return "OleStr";
        case varDispatch:
            return "Dispatch";
        case varBoolean:
            return "Boolean";
        case varVariant:
            return "Variant";
        case varInt64:
            return "Int64";
        case varString:
            return "String";
        case varUString:
            return "UnicodeString";
        default:
            return "Unknown";
    }
}
