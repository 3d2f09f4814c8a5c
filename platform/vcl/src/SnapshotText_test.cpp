/*
 * Holds the JSON text functions to what nlohmann's dump() gives: the same output for strings and
 * doubles, and the same error text for input that is not UTF-8. Most expected values come from
 * dump() at run time, so the tests follow the library rather than a copy of its output. The last
 * test builds an object through SnapshotMembers and compares it with a json object of the same
 * members.
 */
#include "vcl/SnapshotText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using nlohmann::json;

std::string Quoted(std::string_view s) {
    std::string out;
    json_text::Quoted(out, s);
    return out;
}

TEST(JsonText, StringsAreWrittenAsDumpWritesThem) {
    std::string controls;
    for (int c = 0; c < 0x20; ++c) controls += static_cast<char>(c);
    // The explicit length of 10 in the last case keeps the NUL inside the string; built from the
    // literal alone, it would end after three characters.
    const std::string cases[] = {
        "",
        "plain",
        controls,
        "\x7f quote\" backslash\\ slash/ tab\t",
        "基金估值 — 中文",
        "\xC2\x80 \xDF\xBF \xE0\xA0\x80 \xEF\xBF\xBF \xF0\x90\x80\x80 \xF4\x8F\xBF\xBF",  // boundaries
        std::string("nul\0inside", 10),
    };
    for (const std::string& s : cases) EXPECT_EQ(Quoted(s), json(s).dump()) << json(s).dump();
}

TEST(JsonText, TextThatIsNotUtf8IsRefusedAsDumpRefusesIt) {
    const std::string cases[] = {
        "\x80",              // a continuation byte alone
        "ab\xC0\x80",        // overlong
        "\xE0\x80\x80",      // overlong
        "\xED\xA0\x80",      // a surrogate
        "\xF4\x90\x80\x80",  // above U+10FFFF
        "\xF5\x80\x80\x80",
        "\xE4\xB8",  // cut short at the end
        "\xE4x\xAD",
        "\xFF",
    };
    for (const std::string& s : cases) {
        // Stays empty when dump() accepts the text, and the assertion below then ends the test,
        // since such a case could not show a refusal.
        std::string expected;
        try {
            (void)json(s).dump();
        } catch (const json::type_error& e) {
            expected = e.what();
        }
        ASSERT_FALSE(expected.empty());
        try {
            (void)Quoted(s);
            ADD_FAILURE() << "accepted " << expected;
        } catch (const json::type_error& e) {
            EXPECT_EQ(std::string(e.what()), expected);
        }
    }
}

TEST(JsonText, NumbersAndOtherValuesAsDumpWritesThem) {
    auto text = [](const auto& v) {
        std::string out;
        json_text::Value(out, v);
        return out;
    };
    EXPECT_EQ(text(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(text(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
    // JSON has no NaN, and dump() writes null for it.
    for (double d : {0.1, 1.0, -0.0, 1e300, 123456789.125, std::nan("")}) EXPECT_EQ(text(d), json(d).dump());
    EXPECT_EQ(text(true), "true");
    EXPECT_EQ(text(nullptr), "null");
    EXPECT_EQ(text("a\"b"), R"("a\"b")");
    EXPECT_EQ(text(std::vector<int>{1, 2}), "[1,2]");
}

TEST(SnapshotMembers, WrittenByKeyTheLastValueOfAKeyWinning) {
    SnapshotMembers m;
    m.Set("width", 3);
    m.Set("caption", "old");
    m.Raw("Zeta") += "[1]";
    m.Later("children", [](std::string& out) { out += "[]"; });
    m.Set("caption", "new");
    m.Set("a\"b", false);
    // json orders object keys by byte, so Zeta comes before the lower-case keys whatever the order
    // of the calls above.
    json expected = {
        {"width", 3}, {"caption", "new"}, {"Zeta", {1}}, {"children", json::array()}, {"a\"b", false}};
    EXPECT_EQ(m.Text(), expected.dump());
    SnapshotMembers none;
    EXPECT_EQ(none.Text(), "{}");
}

}  // namespace
