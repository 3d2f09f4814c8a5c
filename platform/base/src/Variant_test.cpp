/*
 * Checks the variant's type codes, conversions, array bounds, ordering and object sharing through
 * its public functions. Type codes and ordering run from tables of cases, the rest from direct
 * expectations. Many checks pin down which exception is raised, since callers can tell a failed
 * parse or range check from an unsupported kind by its type.
 */
#include "base/Variant.h"

#include <gtest/gtest.h>

#include "base/Exceptions.h"

// The rows cover the stored alternatives, with three for text because its code travels with the
// value. Currency{75000} is a raw count of ten-thousandths, that is 7.5.
TEST(Variant, TypeCodes) {
    struct Case {
        Variant v;
        std::uint16_t code;
    };
    const Case cases[] = {
        {Variant(), varEmpty},
        {Variant::Null(), varNull},
        {Variant(std::int16_t(7)), varSmallint},
        {Variant(7), varInteger},
        {Variant(7.5f), varSingle},
        {Variant(7.5), varDouble},
        {Variant(Currency{75000}), varCurrency},
        {Variant(TDateTime(40909)), varDate},
        {Variant(WideString(u"x")), varOleStr},
        {Variant(true), varBoolean},
        {Variant(std::int64_t(1) << 40), varInt64},
        {Variant::TextOf("x", varString), varString},
        {Variant("x"), varUString},
        {Variant::ArrayOf({1, 2}), varArray | varVariant},
        {Variant(std::make_shared<VariantObject>()), varDispatch},
    };
    // The expected type's name is added to the message so that a failing row can be identified.
    for (const auto& c : cases) EXPECT_EQ(VarType(c.v), c.code) << VarTypeName(c.code);
}

TEST(Variant, ToText) {
    EXPECT_EQ(VarToStr(Variant::Null()), "");
    EXPECT_EQ(VarToStr(Variant()), "");
    EXPECT_EQ(VarToStr(Variant(2000.0)), "2000");
    EXPECT_EQ(VarToStr(Variant(0.5)), "0.5");
    // Guards the separate path for singles: formatting the widened double would show the digits of
    // 0.10000000149011612.
    EXPECT_EQ(VarToStr(Variant(0.1f)), "0.1");
    EXPECT_EQ(VarToStr(Variant(-12)), "-12");
    EXPECT_EQ(VarToStr(Variant(true)), "True");
    EXPECT_EQ(VarToStr(Variant(Currency::FromDouble(1.25))), "1.25");
    EXPECT_EQ(VarToStr(Variant(TDateTime(40909))), "2012-01-01");
    // Day 40909 is 2012-01-01 and the half day is noon; the whole number above prints without a
    // time.
    EXPECT_EQ(VarToStr(Variant(TDateTime(40909.5))), "2012-01-01 12:00:00");
    EXPECT_EQ(VarToStr(Variant(WideString(u"净值"))), "净值");
    EXPECT_THROW(VarToStr(Variant::ArrayOf({1})), EVariantError);
}

TEST(Variant, NumericConversions) {
    EXPECT_EQ(Variant("42").AsInteger(), 42);
    EXPECT_EQ(Variant(" 42 ").AsInteger(), 42);
    EXPECT_EQ(Variant(2.5).AsInteger(), 2);  // half to even
    EXPECT_EQ(Variant(3.5).AsInteger(), 4);
    EXPECT_EQ(Variant().AsInteger(), 0);
    EXPECT_DOUBLE_EQ(Variant("1.5e3").AsDouble(), 1500.0);
    EXPECT_DOUBLE_EQ(Variant(TDateTime(2.25)).AsDouble(), 2.25);
    EXPECT_THROW(Variant("abc").AsInteger(), EConvertError);
    // Thousands separators are not accepted in numeric text.
    EXPECT_THROW(Variant("1,000").AsDouble(), EConvertError);
    // Null raises where Empty, tested above, gives 0.
    EXPECT_THROW(Variant::Null().AsInteger(), EVariantError);
    EXPECT_THROW(Variant::Null().AsDouble(), EVariantError);
    // 2^40 fits AsInt64, so it is AsInteger's own range check that raises EConvertError. The next
    // case fails inside AsInt64 and raises EVariantError instead.
    EXPECT_THROW(Variant(std::int64_t(1) << 40).AsInteger(), EConvertError);
    EXPECT_THROW(Variant(1e300).AsInt64(), EVariantError);
    EXPECT_TRUE(Variant("TRUE").AsBoolean());
    EXPECT_FALSE(Variant("0").AsBoolean());
    EXPECT_THROW(Variant("yes").AsBoolean(), EConvertError);
}

TEST(Variant, CurrencyRoundsOnTheDecimalValue) {
    EXPECT_EQ(Currency::FromDouble(1.00005).Raw, 10001);
    // Negative ties move away from zero as positive ones do, unlike the half-to-even rounding used
    // for integers.
    EXPECT_EQ(Currency::FromDouble(-1.00005).Raw, -10001);
    EXPECT_EQ(Currency::FromDouble(123456.789).Raw, 1234567890);
    // Scaling by 10000 gives 1e20, beyond the 64-bit range of Raw.
    EXPECT_THROW(Currency::FromDouble(1e16), EConvertError);
    EXPECT_EQ(Variant("2.5").AsCurrency().Raw, 25000);
}

TEST(Variant, DatesFromTextsAndNumbers) {
    EXPECT_EQ(Variant("2012-01-01").AsDateTime(), TDateTime(40909));
    // Eight digits also parse as a number, so this fails if the numeric reading is tried first.
    EXPECT_EQ(Variant("20120101").AsDateTime(), TDateTime(40909));
    EXPECT_EQ(Variant(40909).AsDateTime(), TDateTime(40909));
    // Month 13 is no date and the dashes rule out a number, so both readings fail.
    EXPECT_THROW(Variant("2012-13-01").AsDateTime(), EConvertError);
}

TEST(Variant, ArraysHaveBoundsAndValueSemantics) {
    Variant a = VarArrayCreate(1, 3);
    EXPECT_EQ(VarArrayLowBound(a), 1);
    EXPECT_EQ(VarArrayHighBound(a), 3);
    EXPECT_TRUE(a[1].IsEmpty());
    a[3] = "x";
    // Copying must duplicate the elements: if the copy shared them, writing "y" through it would
    // also change a[3].
    Variant copy = a;
    copy[3] = "y";
    EXPECT_EQ(VarToStr(a[3]), "x");
    EXPECT_THROW(a[0], EVariantError);
    EXPECT_THROW(a[4], EVariantError);
    EXPECT_THROW(VarArrayHighBound(Variant(1)), EVariantError);
    // A high bound one below the low bound is the accepted way to ask for no elements; one lower
    // still raises.
    Variant empty = VarArrayCreate(0, -1);
    EXPECT_EQ(empty.Elements().size(), 0u);
    EXPECT_THROW(VarArrayCreate(0, -2), EVariantError);
}

TEST(Variant, CompareOrdersAsTheHostDoes) {
    struct Case {
        Variant a, b;
        bool ignoreCase;
        int expected;
    };
    const Case cases[] = {
        {Variant(), Variant::Null(), false, -1},
        {Variant::Null(), Variant::Null(), false, 0},
        {Variant::Null(), Variant(0), false, -1},
        {Variant(), Variant(""), false, -1},
        {Variant(1), Variant(1.0), false, 0},
        {Variant(std::int16_t(2)), Variant(std::int64_t(10)), false, -1},
        {Variant(Currency::FromDouble(1.5)), Variant(1.5), false, 0},
        {Variant(TDateTime(40909)), Variant(40909), false, 0},
        {Variant("10"), Variant(9), false, 1},  // numeric text against a number: by value
        {Variant("abc"), Variant("ABC"), false, 1},
        {Variant("abc"), Variant("ABC"), true, 0},
        {Variant("a"), Variant("b"), true, -1},
        {Variant("净值"), Variant(WideString(u"净值")), false, 0},
        {Variant::ArrayOf({1, "a"}), Variant::ArrayOf({1, "A"}), true, 0},
        {Variant::ArrayOf({1, "a"}), Variant::ArrayOf({1, "b"}), false, -1},
        {Variant::ArrayOf({1}), Variant::ArrayOf({1, 2}), false, -1},
        {Variant(true), Variant(1), false, 0},
    };
    for (const auto& c : cases) {
        // VarToStr raises on arrays, so an Empty variant stands in for them in the failure
        // message.
        EXPECT_EQ(VarCompare(c.a, c.b, c.ignoreCase), c.expected)
            << VarToStr(c.a.IsArray() ? Variant() : c.a);
        // Swapping the operands must flip the sign. This exercises the branch where the text
        // stands on the right and the result is negated.
        EXPECT_EQ(VarCompare(c.b, c.a, c.ignoreCase), -c.expected);
    }
    EXPECT_TRUE(Variant(1) == Variant(1.0));
    // VarCompare would rate this pair equal by value; operator== separates text from numbers
    // first.
    EXPECT_FALSE(Variant("1") == Variant(1));
    EXPECT_FALSE(Variant::Null() == Variant());
}

TEST(Variant, ObjectReferenceIsShared) {
    auto obj = std::make_shared<VariantObject>();
    Variant v(obj);
    Variant w = v;
    // Copying a variant copies the reference, not the object, in contrast to arrays.
    EXPECT_EQ(w.AsObject(), obj);
    EXPECT_EQ(Variant(1).AsObject(), nullptr);
    EXPECT_THROW(v.AsInteger(), EVariantError);
}
