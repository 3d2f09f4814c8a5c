/*
 * Exercises the XML document class from the outside: loading UTF-8 and UTF-16 text, reading and
 * changing attributes and elements, and writing the result. LoadXml reports bad input by returning
 * false and setting ParseError, while FromText and the setters throw. Several cases load what was
 * just written into a second document, so writer and parser are checked against each other. Each
 * test builds its own documents and shares no state with the others.
 */
#include "xml/XmlDocument.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/DateTime.h"
#include "base/Exceptions.h"

using ::testing::HasSubstr;

TEST(XmlDocument, ReadsRootAttributesAsWideTextOrNull) {
    XmlDocument doc;
    ASSERT_TRUE(doc.LoadXml(String("<param ztbh=\"001,002\" bdate='2024-01-31' empty=\"\"/>")));
    EXPECT_EQ(doc.ParseError(), "");
    EXPECT_EQ(doc.Root().Name(), "param");
    // The variant holds wide text although the source was UTF-8; AsString converts it back, which
    // is why it compares equal to a narrow literal.
    const Variant ztbh = doc.GetRootAttribute("ztbh");
    EXPECT_EQ(VarType(ztbh), varOleStr);
    EXPECT_EQ(ztbh.AsString(), "001,002");
    EXPECT_EQ(doc.GetRootAttribute("bdate").AsString(), "2024-01-31");
    EXPECT_EQ(doc.GetRootAttribute("empty").AsString(), "");
    // Null means the attribute is absent. One that is present with no characters gives an empty
    // text, and callers can tell the two apart only through IsNull.
    EXPECT_FALSE(doc.GetRootAttribute("empty").IsNull());
    EXPECT_TRUE(doc.GetRootAttribute("edate").IsNull());
    EXPECT_TRUE(doc.GetRootAttribute("ZTBH").IsNull());  // XML names keep their case

    // A document that never loaded anything can still be read: it gives a false root, Null and an
    // empty text instead of throwing.
    XmlDocument none;
    EXPECT_FALSE(none.Root());
    EXPECT_TRUE(none.GetRootAttribute("ztbh").IsNull());
    EXPECT_EQ(none.Xml(), "");
}

TEST(XmlDocument, MalformedTextsFailAndLeaveTheDocumentEmpty) {
    // The cases run from missing or unclosed roots through bad attributes, references and
    // characters to unterminated sections. The one with a NUL passes its length, 3 + 1 + 4 = 8,
    // because a plain literal would stop at the NUL and only repeat the "<a>" case.
    const String cases[] = {
        "",
        "   ",
        "<a",
        "<a>",
        "<a></b>",
        "<a/><b/>",
        "abc<a/>",
        "<a/>tail",
        "<a b=c/>",
        "<a b='1' b='2'/>",
        "<a b='<'/>",
        "<a>&foo;</a>",
        "<a>x & y</a>",
        "<a b='x&y'/>",
        "<a b='&#0;'/>",
        "<a>&#1;</a>",
        "<a>&#xD800;</a>",
        "<a>&#x110000;</a>",
        "<a>&#99999999999999999999;</a>",
        "<a>&#;</a>",
        "<a>]]></a>",
        "<a>\x01</a>",
        "<a b='\xFF'/>",
        String("<a>\0</a>", 8),
        "<a>\xEF\xBF\xBF</a>",
        "<!DOCTYPE a [<!ENTITY e 'v'>]><a>&e;</a>",
        "<a><!-- open </a>",
        "<a><![CDATA[open</a>",
        "<1a/>",
    };
    for (const auto& text : cases) {
        XmlDocument doc;
        // A good document goes in first, so the checks below show that a failed load discards
        // earlier contents instead of keeping them.
        ASSERT_TRUE(doc.LoadXml(String("<old x=\"1\"/>")));
        EXPECT_FALSE(doc.LoadXml(text)) << text;
        EXPECT_NE(doc.ParseError(), "") << text;
        EXPECT_FALSE(doc.Root()) << text;
        EXPECT_EQ(doc.Xml(), "") << text;
    }
}

TEST(XmlDocument, ErrorsSayWhatAndWhere) {
    XmlDocument doc;
    EXPECT_FALSE(doc.LoadXml(String("<a><b></a>")));
    EXPECT_THAT(doc.ParseError(), HasSubstr("offset"));
    // XML predefines only amp, lt, gt, quot and apos, so this HTML entity is unknown without a
    // declaration, and the message has to name it.
    EXPECT_FALSE(doc.LoadXml(String("<a x='&nbsp;'/>")));
    EXPECT_THAT(doc.ParseError(), HasSubstr("&nbsp;"));
    EXPECT_FALSE(doc.LoadXml(String("<a/><b/>")));
    EXPECT_THAT(doc.ParseError(), HasSubstr("more than one root"));
    // The same kind of bad text that makes LoadXml return false makes FromText throw, as it has no
    // other way to report failure.
    EXPECT_THROW(XmlDocument::FromText("<Param"), EConvertError);
}

TEST(XmlDocument, LoadsWhatXmlAllowsAndNormalisesLineEnds) {
    XmlDocument doc;
    // The text opens with a UTF-8 byte order mark yet declares GBK. It must load all the same, so
    // the declared encoding does not decide how the bytes are read.
    ASSERT_TRUE(
        doc.LoadXml(String("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n"
                           "<!-- note -->\r\n<P a=\"x&amp;&lt;&gt;&quot;&apos;&#13;&#10;&#x9;&#x4E2D;\" "
                           "b=\"1\r\n2\tz\">\r\n  <c>l1\r\nl2\rl3</c>\r\n</P>\r\n")))
        << doc.ParseError();
    // Characters given as references escape the normalisation of white space, so CR, LF and TAB
    // arrive intact here, unlike the raw ones in the next attribute.
    EXPECT_EQ(doc.Root().AttributeText("a"), "x&<>\"'\r\n\t中");
    // CR LF counts as one line end and so yields one blank, not two.
    EXPECT_EQ(doc.Root().AttributeText("b"), "1 2 z");  // raw line ends and tabs become blanks
    // In element text both CR LF and a lone CR become LF. The blanks that only indent the elements
    // are gone from the output checked below.
    EXPECT_EQ(doc.Root().Child("c").Text(), "l1\nl2\nl3");
    // The declaration is not written back; the comment is.
    EXPECT_EQ(
        doc.Xml(),
        "<!-- note --><P a=\"x&amp;&lt;&gt;&quot;'&#13;&#10;&#9;中\" b=\"1 2 z\"><c>l1\nl2\nl3</c></P>");
    // A search with rfind from position 0 can match only at the start, so this tests a prefix.
    EXPECT_EQ(doc.Xml(true).rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?><!--", 0), 0u);
}

TEST(XmlDocument, SetAttributesInOrderAndWriteTheirValueForms) {
    XmlDocument doc = XmlDocument::FromText("<Param/>");
    doc.SetRootAttribute("ztbh", "001");
    doc.SetRootAttribute("FundID", 12);
    doc.SetRootAttribute("verify", true);
    doc.SetRootAttribute("flag", false);
    // A whole floating value is written without a decimal point, as 2000.
    doc.SetRootAttribute("en_min", 2000.0);
    doc.SetRootAttribute("en_tcbl", 0.5);
    // 2 to the power 40 does not fit 32 bits, so this catches a narrowing on the way to the text.
    doc.SetRootAttribute("big", std::int64_t(1) << 40);
    // Currency counts ten-thousandths: 12345 / 10000 is written as 1.2345.
    doc.SetRootAttribute("cur", Currency{12345});
    // A date at midnight is written without a time; the next value, with 08:05:00, gets both
    // parts.
    doc.SetRootAttribute("bdate", EncodeDate(2024, 1, 31));
    doc.SetRootAttribute("stamp", EncodeDateTime(2024, 1, 31, 8, 5, 0));
    // Null writes an empty attribute; it does not remove one or skip the call.
    doc.SetRootAttribute("none", Variant::Null());
    doc.SetRootAttribute("wide", Variant(WideString(u"账套")));
    doc.SetRootAttribute("ztbh", "002");  // replaced in place
    EXPECT_EQ(doc.Xml(),
              "<Param ztbh=\"002\" FundID=\"12\" verify=\"1\" flag=\"0\" en_min=\"2000\" en_tcbl=\"0.5\" "
              "big=\"1099511627776\" cur=\"1.2345\" bdate=\"2024-01-31\" stamp=\"2024-01-31 08:05:00\" "
              "none=\"\" wide=\"账套\"/>");
    EXPECT_TRUE(doc.RemoveRootAttribute("none"));
    EXPECT_FALSE(doc.RemoveRootAttribute("none"));
    EXPECT_FALSE(doc.Root().HasAttribute("none"));
    // Twelve different names were set, the second ztbh replacing the first, and one was removed,
    // which leaves eleven.
    EXPECT_EQ(doc.Root().Attributes().size(), 11u);
}

TEST(XmlDocument, RefusesWhatCannotBeWritten) {
    XmlDocument doc = XmlDocument::FromText("<Param/>");
    EXPECT_THROW(doc.SetRootAttribute("a b", "x"), EConvertError);
    EXPECT_THROW(doc.SetRootAttribute("", "x"), EConvertError);
    EXPECT_THROW(doc.SetRootAttribute("1a", "x"), EConvertError);
    EXPECT_THROW(doc.SetRootAttribute("a", "x\x01y"), EConvertError);
    // This byte starts a two-byte UTF-8 sequence whose second byte is missing.
    EXPECT_THROW(doc.SetRootAttribute("a", "\xC3"), EConvertError);
    // An array has no text form, so the failure comes from the variant conversion and has another
    // exception type.
    EXPECT_THROW(doc.SetRootAttribute("a", Variant::ArrayOf({1, 2})), EVariantError);
    EXPECT_THROW(doc.Root().AppendChild("<x>"), EConvertError);
    // The refused calls must leave no trace, such as an attribute already added under a good name
    // before its value was rejected.
    EXPECT_EQ(doc.Xml(), "<Param/>");
    XmlDocument empty;
    // Reading from a document without a root is tolerated, but writing has nowhere to go and
    // throws. The same holds for an element that refers to no node.
    EXPECT_THROW(empty.SetRootAttribute("a", 1), EConvertError);
    EXPECT_THROW(XmlElement().SetText("x"), EConvertError);
}

TEST(XmlDocument, HostileAttributeValuesReadBackExactly) {
    // The awkward values include raw line ends, which a parser would normalise unless written as
    // references, and text made only of blanks, which must not be dropped as indentation.
    const String values[] = {
        "say \"hi\"",     "a & b",  "a < b > c", "]]>", "<!-- x -->",      "&amp;",    "'single'",
        "l1\r\nl2\rl3\n", "\ttab ", "  ",        "",    "基金净值 ＊账套", "%s %d %%",
    };
    for (const auto& v : values) {
        XmlDocument doc = XmlDocument::FromText("<Params/>");
        // Each value is stored both as an attribute and as element text, because the two need
        // different escaping.
        doc.SetRootAttribute("v", v);
        doc.Root().AppendChild("t").SetText(v);
        XmlDocument back;
        ASSERT_TRUE(back.LoadXml(doc.Xml())) << back.ParseError() << " in " << doc.Xml();
        EXPECT_EQ(back.Root().AttributeText("v"), v);
        EXPECT_EQ(back.Root().Child("t").Text(), v);
        // Writing the reloaded document must give the same text, so a load and save does not alter
        // a file.
        EXPECT_EQ(back.Xml(), doc.Xml());
    }
}

TEST(XmlDocument, WideTextsMatchTheUtf8Ones) {
    XmlDocument doc = XmlDocument::FromText("<param/>");
    doc.SetRootAttribute("ztbh", "账套 \"A\" & B");
    EXPECT_EQ(doc.XmlWide(), Utf8ToUtf16(doc.Xml()));
    // The wide form declares UTF-16 where the narrow one declares UTF-8, so the two match
    // character for character only without the declaration.
    EXPECT_EQ(doc.XmlWide(true).rfind(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><param", 0), 0u);

    XmlDocument wide;
    ASSERT_TRUE(wide.LoadXml(doc.XmlWide()));
    EXPECT_EQ(wide.GetRootAttribute("ztbh").AsString(), "账套 \"A\" & B");
    // A high surrogate with no partner cannot be converted. The load fails and also clears the
    // contents loaded just above.
    EXPECT_FALSE(wide.LoadXml(WideString(u"<a b='") + char16_t(0xD800) + u"'/>"));
    EXPECT_NE(wide.ParseError(), "");
    EXPECT_FALSE(wide.Root());
}

TEST(XmlDocument, ElementsChildrenAndText) {
    XmlDocument doc;
    ASSERT_TRUE(doc.LoadXml(String("<r><a i=\"1\">x<![CDATA[<y>]]>z</a><b/><a i=\"2\"/></r>")));
    const auto children = doc.Root().Children();
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(children[1].Name(), "b");
    // Of several children with the same name, Child gives the first.
    EXPECT_EQ(doc.Root().Child("a").AttributeText("i"), "1");
    // Plain text and CDATA pieces are joined in document order.
    EXPECT_EQ(doc.Root().Child("a").Text(), "x<y>z");
    EXPECT_FALSE(doc.Root().Child("missing"));
    // A missing child is an empty element that can still be asked for its name, so lookups can be
    // chained without a check at each step.
    EXPECT_EQ(doc.Root().Child("missing").Name(), "");

    // The element refers into the document, so what is set through it shows in the document's
    // text.
    XmlElement c = doc.Root().AppendChild("c");
    c.SetAttribute("n", 3);
    c.SetText("t & u");
    // Setting text replaces all three earlier pieces; with nothing left inside, the element is
    // written in its short form.
    doc.Root().Child("a").SetText("");
    EXPECT_EQ(doc.Xml(), "<r><a i=\"1\"/><b/><a i=\"2\"/><c n=\"3\">t &amp; u</c></r>");
    // The pugixml node stays reachable, and a CDATA section added through it is written safely.
    doc.Root().Child("b").Node().append_child(pugi::node_cdata).set_value("a]]>b");
    XmlDocument back;
    ASSERT_TRUE(back.LoadXml(doc.Xml())) << doc.Xml();
    // The end mark cannot stand inside one CDATA section, so only reading the value back shows
    // that it survived whole.
    EXPECT_EQ(back.Root().Child("b").Text(), "a]]>b");
}

TEST(XmlDocument, DeepNestingLoadsAndWritesWithoutRecursion) {
    // One call frame per level would be likely to exhaust the stack at this depth. The reference
    // in the innermost element checks that its content is processed too.
    const int depth = 100000;
    String text;
    for (int i = 0; i < depth; ++i) text += "<e>";
    text += "&amp;";
    for (int i = 0; i < depth; ++i) text += "</e>";
    XmlDocument doc;
    ASSERT_TRUE(doc.LoadXml(text)) << doc.ParseError();
    EXPECT_EQ(doc.Xml(), text);
}

TEST(XmlDocument, MovingTakesTheContents) {
    XmlDocument a = XmlDocument::FromText("<a x=\"1\"/>");
    XmlDocument b(std::move(a));
    EXPECT_EQ(b.Xml(), "<a x=\"1\"/>");
    EXPECT_FALSE(a.Root());  // NOLINT(bugprone-use-after-move): moved-from is empty, and usable
    // Assigning into the document emptied above shows that it can take new contents.
    a = std::move(b);
    EXPECT_EQ(a.Xml(), "<a x=\"1\"/>");
}
