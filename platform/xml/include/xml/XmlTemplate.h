#pragma once
// Filling XML text templates such as "<Param ID=\"%d\" ztbh=\"%s\"><![CDATA[%s]]></Param>".
//
// Placeholders are taken in order: %s takes a text, %d an integer, %% is a literal percent. Each text is
// escaped for the place it stands in:
// - between the quotes of an attribute value: as XmlEscapeAttr (and ' as &apos; between single quotes);
// - inside a CDATA section: as CDataSafe;
// - in element text: as XmlEscapeText.
// A %s anywhere else in markup (an attribute name, a comment, a processing instruction) raises
// EConvertError, as does a text that is not valid UTF-8 or holds a character XML cannot hold, a wrong
// number or kind of arguments, and any other character after '%'; the message names the placeholder.
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "base/Text.h"

class TemplateArg {
  public:
    TemplateArg(const String& text) : text_(text) {}
    TemplateArg(String&& text) : text_(std::move(text)) {}
    TemplateArg(const char* text) : text_(text) {}
    TemplateArg(std::string_view text) : text_(text) {}
    template <std::integral T>
    requires(!std::same_as<T, bool> && !std::same_as<T, char>) TemplateArg(T value)
        : text_(std::to_string(value)), integer_(true) {}
    // A flag or a float has no placeholder of its own: convert it to its text first.
    TemplateArg(bool) = delete;
    TemplateArg(double) = delete;

    bool IsInteger() const { return integer_; }
    const String& Text() const { return text_; }  // an integer's decimal text

  private:
    String text_;
    bool integer_ = false;
};

String FillTemplate(const String& templ, std::initializer_list<TemplateArg> args);
String FillTemplate(const String& templ, const std::vector<TemplateArg>& args);

// Whether a value can stand in a document at all: valid UTF-8 holding only characters XML allows (no
// control characters but TAB, LF and CR). FillTemplate raises for any other.
bool IsXmlText(std::string_view text);

// & < > " as &amp; &lt; &gt; &quot;, and TAB, LF, CR as &#9; &#10; &#13;, which attribute value
// normalisation would otherwise turn into blanks.
String XmlEscapeAttr(const String& value);
// & < > as references, and CR as &#13; so that it is not lost to line-end normalisation.
String XmlEscapeText(const String& value);
// The body of a CDATA section that reads back as value: every "]]>" is split across two sections
// ("]]]]><![CDATA[>"), and every CR is written as &#13; between two sections, as line-end
// normalisation would drop the CR of a CR LF inside the section.
String CDataSafe(const String& value);
