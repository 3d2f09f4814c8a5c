/*
 * Fills XML templates with values, escaping each for the spot where its placeholder stands.
 * FillTemplate copies the template while tracking whether it is in element text, a tag, a quoted
 * value, a CDATA section or other markup, and that state selects the escaping helper. Arguments
 * are used strictly in order, and a wrong kind, count, character or place throws EConvertError.
 * The template's own markup is not checked for being well formed; only the inserted values are
 * examined.
 */
#include "xml/XmlTemplate.h"

#include "XmlChars.h"
#include "base/Exceptions.h"

namespace {

// Tag is the inside of a tag outside quotes. Other covers comments, processing instructions and
// declarations. Neither accepts a %s, as no escaping would keep a text from acting as markup
// there.
enum class Place { Text, Tag, Attribute, CData, Other };

bool At(const String& s, std::size_t i, std::string_view what) {
    // The comparison is cut off at the end of s, so a partial match there is simply false. The
    // index must not exceed the size, or compare throws.
    return s.compare(i, what.size(), what) == 0;
}

// The number counts from 1, so callers add one to the argument index.
String Describe(std::size_t number, char kind) {
    return "template placeholder " + std::to_string(number) + " (%" + kind + ")";
}

}  // namespace

namespace {

// Attribute values also need the double quote and the white space characters that attribute-value
// normalisation would otherwise turn into blanks; element text keeps TAB and LF as they are.
String Escape(const String& value, bool attribute) {
    String out;
    out.reserve(value.size());
    for (char c : value) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            // Escaping this in text as well keeps "]]>" from appearing there, which XML forbids
            // outside a CDATA section's end.
            case '>':
                out += "&gt;";
                break;
            // A parser turns a raw CR into LF in both places, so only a reference preserves it.
            case '\r':
                out += "&#13;";
                break;
            case '"':
                out += attribute ? "&quot;" : "\"";
                break;
            case '\t':
                out += attribute ? "&#9;" : "\t";
                break;
            case '\n':
                out += attribute ? "&#10;" : "\n";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

// The apostrophe stays as it is, so the result fits double quotes only; FillTemplate adds the step
// for single ones.
String XmlEscapeAttr(const String& value) {
    return Escape(value, true);
}

String XmlEscapeText(const String& value) {
    return Escape(value, false);
}

String CDataSafe(const String& value) {
    String out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\r') {
            // References are not recognised inside CDATA, so the section is closed, the CR written
            // as element text and a new section opened.
            out += "]]>&#13;<![CDATA[";
        } else if (At(value, i, "]]>")) {
            // The end mark is split over two sections: "]]" ends the first and ">" starts the
            // second. The index then moves by two, and the loop's own step passes the third
            // character.
            out += "]]]]><![CDATA[>";
            i += 2;
        } else {
            out += value[i];
        }
    }
    return out;
}

String FillTemplate(const String& templ, std::initializer_list<TemplateArg> args) {
    // Naming the vector type selects the other overload; passing args on directly would call this
    // one again.
    return FillTemplate(templ, std::vector<TemplateArg>(args));
}

String FillTemplate(const String& templ, const std::vector<TemplateArg>& args) {
    String out;
    out.reserve(templ.size() + 16 * args.size());
    Place place = Place::Text;
    // Holds the quote that opened the current attribute value and has meaning only in that place.
    char quote = 0;
    String closing;  // what ends an Other or CData place
    std::size_t next = 0;
    for (std::size_t i = 0; i < templ.size(); ++i) {
        const char c = templ[i];
        if (c == '%') {
            // A doubled percent sign yields one in every place and uses no argument.
            if (i + 1 < templ.size() && templ[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
            // A percent sign at the very end gets a blank as its kind and is therefore refused
            // below.
            const char kind = i + 1 < templ.size() ? templ[i + 1] : ' ';
            const String what = Describe(next + 1, kind);
            if (kind != 's' && kind != 'd')
                throw EConvertError("'%' at offset " + std::to_string(i) +
                                    " of the template is no placeholder");
            if (next >= args.size()) throw EConvertError(what + " has no argument");
            const TemplateArg& arg = args[next++];
            ++i;
            // Integers are inserted before the place is looked at, so %d is accepted even inside a
            // tag or a comment, where %s throws.
            if (kind == 'd') {
                if (!arg.IsInteger()) throw EConvertError(what + " takes an integer, not a text");
                out += arg.Text();
                continue;
            }
            if (arg.IsInteger()) throw EConvertError(what + " takes a text, not an integer");
            // Escaping cannot help a character that XML does not allow at all, so such a value is
            // refused with the reason CheckChars returns.
            const String why = xmlchars::CheckChars(arg.Text());
            if (!why.empty()) throw EConvertError(what + ": " + why);
            switch (place) {
                case Place::Attribute: {
                    String v = XmlEscapeAttr(arg.Text());
                    // Inside single quotes an apostrophe would end the value early: b'c has to
                    // become b&apos;c.
                    if (quote == '\'') {
                        String q;
                        for (char ch : v) q += ch == '\'' ? String("&apos;") : String(1, ch);
                        v = std::move(q);
                    }
                    out += v;
                    break;
                }
                case Place::CData:
                    out += CDataSafe(arg.Text());
                    break;
                case Place::Text:
                    out += XmlEscapeText(arg.Text());
                    break;
                default:
                    throw EConvertError(what + " stands in markup where no text can go");
            }
            continue;
        }
        out += c;
        switch (place) {
            case Place::Text:
                if (c != '<') break;
                // This test must come before the one for "<!", which would match too. The first
                // character is already in the output, so the other 8 of the 9 are appended and
                // skipped.
                if (At(templ, i, "<![CDATA[")) {
                    place = Place::CData;
                    closing = "]]>";
                    out.append(templ, i + 1, 8);
                    i += 8;
                } else if (At(templ, i, "<!--") || At(templ, i, "<?") || At(templ, i, "<!")) {
                    place = Place::Other;
                    // A comment may contain a bare '>', so it needs its own longer end mark.
                    closing = At(templ, i, "<!--") ? "-->" : At(templ, i, "<?") ? "?>" : ">";
                } else {
                    place = Place::Tag;
                }
                break;
            case Place::Tag:
                if (c == '"' || c == '\'') {
                    place = Place::Attribute;
                    quote = c;
                } else if (c == '>') {
                    place = Place::Text;
                }
                break;
            case Place::Attribute:
                // Only the quote that opened the value ends it; the other kind and '>' are
                // ordinary characters here.
                if (c == quote) place = Place::Tag;
                break;
            case Place::CData:
            case Place::Other:
                // The whole end mark is consumed at once, so its last '>' is not examined again as
                // text.
                if (At(templ, i, closing)) {
                    out.append(templ, i + 1, closing.size() - 1);
                    i += closing.size() - 1;
                    place = Place::Text;
                }
                break;
        }
    }
    // The loop already throws when arguments run out, so a difference here means that some were
    // left over.
    if (next != args.size())
        throw EConvertError("the template has " + std::to_string(next) + " placeholders but " +
                            std::to_string(args.size()) + " arguments were given");
    return out;
}

bool IsXmlText(std::string_view text) {
    return xmlchars::CheckChars(text).empty();
}
