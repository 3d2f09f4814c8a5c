// The streaming rowset reader against the tree-based one it replaced: on every text, valid or not, the
// same recordset or the same error.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <random>

#include "RowsetXmlDomReader.h"
#include "RowsetXmlRead.h"
#include "base/Exceptions.h"
#include "data/RowsetXml.h"

namespace {

constexpr const char* kHead =
    "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' "
    "xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882' "
    "xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>";

const String kColumns =
    "<s:Schema id='RowsetSchema'><s:ElementType name='row' content='eltOnly'>"
    "<s:AttributeType name='n' rs:number='1' dt:type='int'/>"
    "<s:AttributeType name='t' rs:number='2'><s:datatype dt:type='string' "
    "dt:maxLength='20'/></s:AttributeType>"
    "<s:AttributeType name='d' rs:number='3' dt:type='dateTime'/>"
    "<s:AttributeType name='m' rs:number='4' dt:type='number' rs:dbtype='currency'/>"
    "<s:AttributeType name='f' rs:number='5' dt:type='r4'/>"
    "<s:AttributeType name='b' rs:number='6' dt:type='bin.hex'/>"
    "<s:extends type='rs:rowbase'/></s:ElementType></s:Schema>";

String Doc(const String& rows) {
    return String(kHead) + kColumns + "<rs:data>" + rows + "</rs:data></xml>";
}

// Both readers on one text: the same error, or recordsets alike in every column and cell.
void ExpectSameReading(const String& xml) {
    SCOPED_TRACE(xml);
    String streamError, domError;
    RecordsetPtr streamed = ReadRowsetXml(xml, &streamError);
    RecordsetPtr dom = rowset_xml::reference::ReadRowsetXmlDom(xml, &domError);
    ASSERT_EQ(streamed == nullptr, dom == nullptr) << "streaming: " << streamError << "\ntree: " << domError;
    if (dom == nullptr) {
        EXPECT_EQ(streamError, domError);
        return;
    }
    EXPECT_EQ(rowset_xml::reference::Fingerprint(*streamed), rowset_xml::reference::Fingerprint(*dom));
}

TEST(RowsetXmlStreaming, ReadsAsTheTreeReaderDid) {
    const String rows =
        "<z:row n='1' t='plain' d='2012-03-04T05:06:07' m='1.2345' f='0.5' b='00ff'/>\n"
        "<z:row n=\"2\" t=\"double 'quoted'\"/>";
    const String cases[] = {
        Doc(rows),
        Doc(""),
        String(kHead) + kColumns + "<rs:data/></xml>",
        // References, known and not, and the blanks attribute values get.
        Doc("<z:row t='&amp;&lt;&gt;&quot;&apos;&#x41;&#66;&#x4e2d;&#x1F600;'/>"),
        Doc("<z:row t='&unknown; &am &#x; &#; &#xZ1; &#12a; & &&amp;'/>"),
        Doc("<z:row t='a\tb\nc\r\nd\re&#9;f&#xA;'/>"),
        Doc("<z:row t='cut&#0;here' n='&#x31;&#x32;'/>"),
        Doc("<z:row t='&#xD800;'/>"),
        Doc("<z:row t='&#x110000;'/>"),
        Doc("<z:row t='a<b'/>"),
        Doc("<z:row  n = '7'   t\n=\t'x'  />"),
        Doc("<z:row n='1' n2='u' n2='v'/>"),
        // Markup that is passed over: declaration, doctype, comments, processing instructions, CDATA, text.
        "\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8'?>\n<!DOCTYPE xml [<!ENTITY a 'b'> <!-- c --> "
        "<?pi x?> <![IGNORE[ ]]> \"q>\" 'r>']>\n<!-- before -->" +
            Doc("<!-- among --><?pi?><![CDATA[<z:row n='9'/>]]>text<z:row n='1'>inside<x/></z:row >"),
        "text before " + Doc(rows) + " text after <another a='1'><x/></another>",
        Doc(rows) + "\n",
        Doc(rows) + String("\0trailing", 9),
        // Namespaces: other prefixes, a default namespace, declarations on rows.
        "<xml xmlns:a='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' xmlns:b='urn:schemas-microsoft-com:rowset' "
        "xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'><a:Schema><a:ElementType name='r'>"
        "<a:AttributeType name='n' dt:type='int'/></a:ElementType></a:Schema><b:data xmlns='#RowsetSchema'>"
        "<r n='1'/><r n='2' xmlns:q='#RowsetSchema'/><q:r xmlns:q='#RowsetSchema' n='3'/><r "
        "n='4'/></b:data></xml>",
        Doc("<z:row n='1'/><z:row xmlns:z='urn:other' n='2'/>"),
        Doc("<z:row n='1'/><z:row xmlns:z='' n='2'/>"),
        // Pending changes and sections.
        Doc("<rs:insert><z:row n='3'><y/></z:row><other/></rs:insert><rs:update><rs:original><z:row n='x'/>"
            "</rs:original></rs:update><rs:delete><z:row n='y'/></rs:delete><rs:insert/>"),
        // The rows before the schema: read on a second pass.
        String(kHead) + "<rs:data><z:row n='5' t='late'/></rs:data>" + kColumns + "</xml>",
        String(kHead) + "<rs:data><z:row n='bad'/></rs:data>" + kColumns + "</xml>",
        // Errors of the rows, and errors elsewhere that come first whatever their place.
        Doc("<z:row n='1'/><z:row n='x'/>"),
        Doc("<z:row n='1' n='1'/>"),
        Doc("<z:row f='nan'/>"),
        Doc("<z:row t='\xC3\x28'/>"),
        Doc("<z:row n='x'/>") + "<!-- unterminated",
        String(kHead) + kColumns + "<rs:data><z:row n='x'/></rs:data><rs:data/></xml>",
        String(kHead) + kColumns + "<rs:data><z:row n='x'/></rs:data>" + kColumns + "</xml>",
        String(kHead) + kColumns + "<rs:data><z:row n='x'/></rs:data><q:x/></xml>",
        String(kHead) + kColumns + "<rs:data><z:other/></rs:data></xml>",
        String(kHead) +
            "<s:Schema><s:ElementType><s:AttributeType name='a'/><s:AttributeType name='A'/>"
            "</s:ElementType></s:Schema><rs:data><z:row a='1'/></rs:data></xml>",
        // Not well-formed.
        "",
        "   ",
        "<",
        "<xml/><",
        Doc(rows).substr(0, Doc(rows).size() - 1),
        Doc("<z:row n='1'></z:rox>"),
        Doc("<z:row n='1'c='2'/>"),
        Doc("<z:row n=1/>"),
        Doc("<z:row n/>"),
        Doc("<z:row n='1' /x>"),
        Doc("<z:row n='1"),
        Doc(String("<z:row t='a\0b'/>", 17)),
        Doc("<z:row/><!- x ->"),
        Doc("<![CDATA[ open"),
        Doc("<!DOCTYPE x>"),
        Doc("<?pi unterminated"),
        Doc("<?>"),
        Doc("</z:row>"),
        "<xml></xml></extra>",
        "<!DOCTYPE x [ <!ELEMENT a",
        "<a b='1'>",
        String("<xml a='1'/\0>", 14),
        String(kHead) + kColumns + String("<rs:data><z:row n='1'\0/></rs:data></xml>", 41),
    };
    for (const String& xml : cases) ExpectSameReading(xml);
}

// Every way of cutting a document short, and every place one of the characters that steer the scan could
// turn up instead of what is there.
TEST(RowsetXmlStreaming, TruncatedAndMutatedTextsReadAlike) {
    const String xml = "<?xml version='1.0'?><!--c-->" +
                       Doc("<z:row n='1' t='a&amp;b' d='2012-03-04'/><z:row n=\"2\">x<y/></z:row>"
                           "<rs:insert><z:row n='3'/></rs:insert>");
    for (std::size_t n = 0; n <= xml.size(); ++n) ExpectSameReading(xml.substr(0, n));
    for (std::size_t i = 0; i < xml.size(); ++i) {
        for (char c : {'<', '>', '/', '\'', '"', '&', '=', ' ', '\0', '!', '?', 'x'}) {
            String mutated = xml;
            mutated[i] = c;
            ExpectSameReading(mutated);
        }
    }
}

// Thousands of rows, past the point where the reader sizes the columns from the first ones: the same
// recordset, and the error of the earliest row whatever finds it (a column given twice, an element out of
// place, a value), with text that is not well-formed judged first wherever it is.
TEST(RowsetXmlStreaming, LongRunsReadAlike) {
    auto rows = [](int n, int badValue, int twice, int stray) {
        String out;
        for (int i = 1; i <= n; ++i) {
            if (i == stray) out += "<z:other/>";
            out += "<z:row n='" + (i == badValue ? String("x") : std::to_string(i)) + "' t='\xE4\xB8\xAD" +
                   std::to_string(i) + "&amp;' d='2012-03-04' m='" + std::to_string(i) + ".5'" +
                   (i == twice ? " n='2'" : "") + "/>\n";
        }
        return out;
    };
    const String cases[] = {
        Doc(rows(5000, 0, 0, 0)),
        Doc(rows(5000, 4000, 0, 0)),
        Doc(rows(5000, 1500, 3500, 0)),
        Doc(rows(5000, 3500, 1500, 0)),
        Doc(rows(5000, 2500, 0, 1200)),
        Doc(rows(5000, 1100, 0, 4200)),
        Doc(rows(5000, 1100, 0, 0)) + "<!-- unterminated",
        Doc(rows(5000, 0, 0, 0)).substr(0, 150000),
    };
    for (const String& xml : cases) ExpectSameReading(xml);
}

// Plain decimals take a short way to their double; it must be the double the standard parser gives,
// bit for bit, and every other form must still be judged as before.
TEST(RowsetXmlNumbers, PlainDecimalsReadAsTheStandardParserReadsThem) {
    auto standard = [](std::string_view v, double& out) {
        const auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), out, std::chars_format::general);
        return ec == std::errc() && p == v.data() + v.size();
    };
    std::vector<std::string> texts = {"0",
                                      "-0",
                                      "0.0",
                                      "-0.0",
                                      "1",
                                      "-1",
                                      "0.1",
                                      "0.3",
                                      "123456789012345",
                                      "1234567890123456",
                                      "12345678901234567",
                                      "999999999999999",
                                      "0.000000000000001",
                                      "9007199254740993",
                                      "4503599627370497.5",
                                      "1.",
                                      ".5",
                                      "-.5",
                                      "-",
                                      "",
                                      "1.2.3",
                                      "1e5",
                                      "1E-3",
                                      "00012.50",
                                      "12a",
                                      "- 1",
                                      "inf",
                                      "nan",
                                      "0x10",
                                      "1,5",
                                      "2.2250738585072014"};
    std::mt19937_64 rng(7);
    for (int i = 0; i < 20000; ++i) {
        const int digits = 1 + static_cast<int>(rng() % 17);
        std::string t = rng() % 3 == 0 ? "-" : "";
        const int point = static_cast<int>(rng() % (digits + 1));
        for (int d = 0; d < digits; ++d) {
            if (d == point && d > 0) t += '.';
            t += static_cast<char>('0' + rng() % 10);
        }
        texts.push_back(t);
    }
    for (const std::string& t : texts) {
        double mine = 42, theirs = 42;
        const bool ok = rowset_xml::ParseDouble(t, mine);
        ASSERT_EQ(ok, standard(t, theirs)) << t;
        if (ok) {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(mine), std::bit_cast<std::uint64_t>(theirs)) << t;
        }
    }
    // A '+' is taken only before a digit or the point, as before.
    double d = 0;
    EXPECT_TRUE(rowset_xml::ParseDouble("+1.5", d));
    EXPECT_EQ(d, 1.5);
    EXPECT_FALSE(rowset_xml::ParseDouble("+-1", d));
}

}  // namespace
