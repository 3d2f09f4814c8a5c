/*
 * Checks template filling at two levels: the exact text produced for each place, and whether a
 * parser gets the original value back from it. The second part runs the output through
 * XmlDocument, so an escaping error shows up as a failed load, an extra element or attribute, or a
 * changed value. The last test covers refusals and the wording that identifies the placeholder.
 */
#include "xml/XmlTemplate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/Exceptions.h"
#include "xml/XmlDocument.h"

using ::testing::HasSubstr;

TEST(XmlTemplate, FillsPlaceholdersInOrder) {
    EXPECT_EQ(FillTemplate("<param FundID=\"%d\"/>", {12}), "<param FundID=\"12\"/>");
    EXPECT_EQ(FillTemplate("<Param ztbh=\"%s\"  fjjjdm=\"%s\" l_id=\"%d\"/>", {"001", "F1", -7}),
              "<Param ztbh=\"001\"  fjjjdm=\"F1\" l_id=\"-7\"/>");
    EXPECT_EQ(FillTemplate("<P a=\"100%%\">%s%%</P>", {"x"}), "<P a=\"100%\">x%</P>");
    EXPECT_EQ(FillTemplate("<P/>", {}), "<P/>");
    // The vector overload serves argument lists built at run time; its integer is beyond 32 bits.
    std::vector<TemplateArg> args{String("a"), std::int64_t(1) << 40};
    EXPECT_EQ(FillTemplate("<P a='%s' b=\"%d\"/>", args), "<P a='a' b=\"1099511627776\"/>");
}

TEST(XmlTemplate, EachPlaceGetsItsOwnEscaping) {
    // One value holds both quotes, the three markup characters and the CDATA end mark, so each
    // expected text below shows what its place escapes and what it leaves alone.
    const String v = "a\"b'c&d<e>f]]>g";
    EXPECT_EQ(FillTemplate("<P a=\"%s\"/>", {v}), "<P a=\"a&quot;b'c&amp;d&lt;e&gt;f]]&gt;g\"/>");
    EXPECT_EQ(FillTemplate("<P a='%s'/>", {v}), "<P a='a&quot;b&apos;c&amp;d&lt;e&gt;f]]&gt;g'/>");
    EXPECT_EQ(FillTemplate("<P><![CDATA[%s]]></P>", {v}), "<P><![CDATA[a\"b'c&d<e>f]]]]><![CDATA[>g]]></P>");
    EXPECT_EQ(FillTemplate("<P>%s</P>", {v}), "<P>a\"b'c&amp;d&lt;e&gt;f]]&gt;g</P>");
    // A quote or '>' inside a CDATA section or a comment does not change the place.
    EXPECT_EQ(FillTemplate("<P><![CDATA[\" > %s]]><!-- \" --> %s</P>", {"&", "&"}),
              "<P><![CDATA[\" > &]]><!-- \" --> &amp;</P>");
}

TEST(XmlTemplate, HelpersEscapeExactly) {
    EXPECT_EQ(XmlEscapeAttr("&<>\"'\t\n\r中"), "&amp;&lt;&gt;&quot;'&#9;&#10;&#13;中");
    EXPECT_EQ(XmlEscapeText("&<>\"\t\n\r"), "&amp;&lt;&gt;\"\t\n&#13;");
    EXPECT_EQ(CDataSafe("a]]>b]]>"), "a]]]]><![CDATA[>b]]]]><![CDATA[>");
    // With three brackets the match starts at the second, so the first is copied alone before the
    // split.
    EXPECT_EQ(CDataSafe("]]]>>"), "]]]]]><![CDATA[>>");
    // Only the CR leaves the section; the LF after it is kept as the first character of the new
    // one.
    EXPECT_EQ(CDataSafe("x\r\ny"), "x]]>&#13;<![CDATA[\ny");
    EXPECT_EQ(CDataSafe("&amp; <"), "&amp; <");
}

TEST(XmlTemplate, HostileValuesGiveOneElementThatReadsBack) {
    // The value "%s" is here because inserted text must not be scanned for placeholders again.
    const String values[] = {
        "\"",        "\"\"",
        "a & b",     "&amp;",
        "&#60;",     "<",
        "<b/>",      "]]>",
        "]]]]>",     "]]",
        "<!--",      "-->",
        "<![CDATA[", "x\r\ny\rz\n",
        "\t",        "中文 ＊账套 \"引号\"",
        "%s",        "",
        "'",         " lead and trail ",
    };
    // One value goes into a double-quoted attribute, a single-quoted one and a CDATA section, so
    // three escapings are tested together.
    const String templ = "<Param ID=\"%s\" q='%s' verify=\"%d\"><![CDATA[%s]]></Param>";
    for (const auto& v : values) {
        const String text = FillTemplate(templ, {v, v, 1, v});
        XmlDocument doc;
        ASSERT_TRUE(doc.LoadXml(text)) << doc.ParseError() << " in " << text;
        EXPECT_EQ(doc.Root().Name(), "Param");
        // No children and exactly three attributes mean that no part of the value was taken for
        // markup.
        EXPECT_TRUE(doc.Root().Children().empty()) << text;
        EXPECT_EQ(doc.Root().Attributes().size(), 3u) << text;
        EXPECT_EQ(doc.Root().AttributeText("ID"), v);
        EXPECT_EQ(doc.Root().AttributeText("q"), v);
        EXPECT_EQ(doc.Root().Text(), v);

        // Element text needs a template of its own, since the text of the first one is all CDATA.
        // The document is reused, as each load replaces its contents.
        const String inText = FillTemplate("<P><n>%s</n></P>", {v});
        ASSERT_TRUE(doc.LoadXml(inText)) << doc.ParseError() << " in " << inText;
        EXPECT_EQ(doc.Root().Child("n").Text(), v);
    }
}

TEST(XmlTemplate, WrongArgumentsNameThePlaceholder) {
    struct Case {
        String templ;
        std::vector<TemplateArg> args;
        String message;
    };
    // The text "12" is refused for %d although it consists of digits: the argument's type decides,
    // not its content. An unknown letter or a lone percent sign is reported by its offset, the
    // other mismatches by placeholder number or by count.
    const Case cases[] = {
        {"<P a=\"%s\" b=\"%s\"/>", {"x"}, "placeholder 2 (%s) has no argument"},
        {"<P a=\"%s\"/>", {"x", "y"}, "1 placeholders but 2 arguments"},
        {"<P a=\"%d\"/>", {"12"}, "placeholder 1 (%d) takes an integer"},
        {"<P a=\"%s\" b=\"%s\"/>", {"x", 5}, "placeholder 2 (%s) takes a text"},
        {"<P a=\"%x\"/>", {"x"}, "no placeholder"},
        {"<P/>%", {}, "no placeholder"},
        {"<P %s/>", {"a=\"1\""}, "placeholder 1 (%s) stands in markup"},
        {"<P><!-- %s --></P>", {"x"}, "placeholder 1 (%s) stands in markup"},
        {"<P a=\"%s\"/>", {"\x01"}, "placeholder 1 (%s): character not allowed"},
        {"<P a=\"%s\"/>", {"\xFF"}, "placeholder 1 (%s): the text is not valid UTF-8"},
    };
    for (const auto& c : cases) {
        try {
            FillTemplate(c.templ, c.args);
            // Reached only when nothing was thrown; without it a template that was wrongly
            // accepted would pass unnoticed.
            ADD_FAILURE() << c.templ << " was filled";
        } catch (const EConvertError& e) {
            EXPECT_THAT(e.Message(), HasSubstr(c.message)) << c.templ;
        }
    }
}
