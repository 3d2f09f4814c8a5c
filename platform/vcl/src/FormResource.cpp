/*
 * Turns the text of a form resource into live components. A recursive descent parser builds a tree
 * of TResObject values, and a loader walks it, creating components, setting properties through the
 * class and property tables and binding events to the root's handlers. Texts wait unparsed in a
 * process-wide registry, keyed by lowercased class name, until a root is initialized or a load is
 * asked for. References between components are held back until the whole tree exists. Syntax
 * errors and unusable values raise EFormResourceError with the line in the text, and a failed load
 * frees the components it created.
 */
#include "vcl/FormResource.h"

#include <cctype>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "base/StrUtils.h"
#include "base/Text.h"
#include "vcl/Controls.h"
#include "vcl/Menus.h"

// ---- Parser ------------------------------------------------------------------------------------------

namespace {
// Shared by objects and values, since both recurse: the limit keeps a deeply nested text from
// exhausting the stack.
constexpr int kMaxDepth = 200;

// Works on a view, so the text must outlive the parser; the tree it returns holds its own strings.
// The parse methods share pos_ and line_ and leave pos_ just behind what they consumed, without
// skipping the blanks that follow. A caller therefore calls SkipBlanks before it looks at the next
// token.
class Parser {
  public:
    explicit Parser(std::string_view text) : s_(text) {}

    // Accepts exactly one top-level object. Blanks may surround it, but other text after its end
    // is an error.
    TResObject ParseRoot() {
        SkipBlanks();
        TResObject root = ParseObject(0);
        SkipBlanks();
        if (pos_ < s_.size()) Fail("对象结束后还有多余的内容");
        return root;
    }

  private:
    // Reports the line reached so far, which for an unterminated construct is where the text ran
    // out and not where the construct began.
    [[noreturn]] void Fail(const String& what) const {
        throw EFormResourceError("窗体资源第 " + std::to_string(line_) + " 行: " + what);
    }

    // Counts lines as it goes, so code that steps over a newline in another way has to adjust
    // line_ itself. The byte order mark is accepted at position 0 and nowhere else.
    void SkipBlanks() {
        while (pos_ < s_.size()) {
            char c = s_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++pos_;
            } else if (c == '\xEF' && s_.substr(pos_, 3) == "\xEF\xBB\xBF" && pos_ == 0) {
                pos_ += 3;  // a UTF-8 byte order mark
            } else {
                break;
            }
        }
    }
    bool AtEnd() const { return pos_ >= s_.size(); }
    // Returns a zero character at the end of the text, which matches no token start, so callers
    // can test the next character without a bounds check.
    char Peek() const { return pos_ < s_.size() ? s_[pos_] : '\0'; }
    static bool IdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
    static bool IdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

    String Ident() {
        if (!IdentStart(Peek())) Fail("此处应为标识符");
        std::size_t start = pos_;
        while (pos_ < s_.size() && IdentChar(s_[pos_])) ++pos_;
        return String(s_.substr(start, pos_ - start));
    }
    // A name with dots (Font.Style, Form1.Button1).
    String DottedIdent() {
        String name = Ident();
        // A dot is taken only if an identifier follows it, so a stray trailing dot stays in the
        // text and fails at the next token.
        while (Peek() == '.' && pos_ + 1 < s_.size() && IdentStart(s_[pos_ + 1])) {
            ++pos_;
            name += '.';
            name += Ident();
        }
        return name;
    }
    void Expect(char c, const char* what) {
        SkipBlanks();
        if (Peek() != c) Fail(String("此处应为 ") + what);
        ++pos_;
    }
    // Looks ahead without consuming: on success the caller either advances by the word's length or
    // lets ParseObject read the word again. The word must not run on into an identifier character,
    // so a property called EndDate is not taken for end.
    bool IsKeyword(const char* word) {
        std::size_t n = std::char_traits<char>::length(word);
        if (pos_ + n > s_.size()) return false;
        if (!SameText(String(s_.substr(pos_, n)), word)) return false;
        return pos_ + n == s_.size() || !IdentChar(s_[pos_ + n]);
    }

    // Reads one block up to and including its end: a kind word, then Name: Class or a class alone,
    // an optional position in brackets, and properties and child blocks in whatever order they
    // come. Child blocks go one level deeper.
    TResObject ParseObject(int depth) {
        if (depth > kMaxDepth) Fail("对象嵌套过深");
        TResObject obj;
        obj.line = line_;
        String kind = Ident();
        if (SameText(kind, "object"))
            obj.kind = TResObject::Kind::Object;
        else if (SameText(kind, "inherited"))
            obj.kind = TResObject::Kind::Inherited;
        else if (SameText(kind, "inline"))
            obj.kind = TResObject::Kind::Inline;
        else
            Fail("此处应为 object、inherited 或 inline，而不是 " + kind);
        SkipBlanks();
        // Whether this is the name or the class is known only after looking for the colon:
        // Button1: TButton gives both, TButton alone leaves the name empty.
        String first = Ident();
        SkipBlanks();
        if (Peek() == ':') {
            ++pos_;
            SkipBlanks();
            obj.name = first;
            obj.className = Ident();
        } else {
            obj.className = first;  // an unnamed object
        }
        SkipBlanks();
        if (Peek() == '[') {  // the place among the parent's items, in a derived resource
            ++pos_;
            SkipBlanks();
            int position = 0, digits = 0;
            while (!AtEnd() && std::isdigit(static_cast<unsigned char>(Peek()))) {
                // Six digits at most keep the sum within int: the largest position is 999999.
                if (++digits > 6) Fail("位置过大");
                position = position * 10 + (s_[pos_++] - '0');
            }
            if (digits == 0) Fail("[ 之后应为位置");
            obj.position = position;
            Expect(']', "]");
        }
        for (;;) {
            SkipBlanks();
            if (AtEnd()) Fail("缺少对象 " + obj.name + " 的 end");
            if (IsKeyword("end")) {
                pos_ += 3;
                return obj;
            }
            // The keyword is left in place, because ParseObject reads the kind word itself.
            if (IsKeyword("object") || IsKeyword("inherited") || IsKeyword("inline")) {
                obj.children.push_back(ParseObject(depth + 1));
                continue;
            }
            obj.props.push_back(ParseProperty(depth));
        }
    }

    // The line is taken before the name is read, so errors raised later by the loader point at the
    // property and not at the end of a long value.
    TResProperty ParseProperty(int depth) {
        TResProperty p;
        p.line = line_;
        p.name = DottedIdent();
        Expect('=', "=");
        SkipBlanks();
        p.value = ParseValue(depth + 1);
        return p;
    }

    // The first character decides the kind of value. Lists and collections recurse with a growing
    // depth, so the nesting limit covers them too. A value's line is taken after the blanks, at
    // its first character.
    TResValue ParseValue(int depth) {
        if (depth > kMaxDepth) Fail("值嵌套过深");
        SkipBlanks();
        TResValue v;
        v.line = line_;
        char c = Peek();
        if (c == '\'' || c == '#') {
            v.kind = TResValue::Kind::String;
            v.text = StringValue();
        } else if (c == '-' || c == '+' || std::isdigit(static_cast<unsigned char>(c)) || c == '$') {
            Number(v);
        } else if (c == '[') {
            ++pos_;
            v.kind = TResValue::Kind::Set;
            SkipBlanks();
            // An empty set [] is valid. After a comma the loop asks for another identifier, so a
            // trailing comma is an error.
            if (Peek() != ']') {
                for (;;) {
                    SkipBlanks();
                    v.set.push_back(Ident());
                    SkipBlanks();
                    if (Peek() == ',') {
                        ++pos_;
                        continue;
                    }
                    break;
                }
            }
            Expect(']', "]");
        } else if (c == '(') {
            ++pos_;
            v.kind = TResValue::Kind::List;
            // Elements are separated by blanks alone. Two quoted strings on separate lines are
            // therefore two elements, unless a + joins them into one.
            for (;;) {
                SkipBlanks();
                if (AtEnd()) Fail("列表缺少 )");
                if (Peek() == ')') {
                    ++pos_;
                    break;
                }
                v.list.push_back(ParseValue(depth + 1));
            }
        } else if (c == '<') {
            ++pos_;
            v.kind = TResValue::Kind::Collection;
            // Each element runs from item to its own end and holds properties only. The depth
            // still grows, because ParseProperty passes depth + 1 to ParseValue.
            for (;;) {
                SkipBlanks();
                if (AtEnd()) Fail("集合缺少 >");
                if (Peek() == '>') {
                    ++pos_;
                    break;
                }
                if (!IsKeyword("item")) Fail("集合中此处应为 item");
                pos_ += 4;
                TResItem item;
                SkipBlanks();
                if (Peek() == '[') {
                    ++pos_;
                    while (!AtEnd() && Peek() != ']') ++pos_;
                    Expect(']', "]");
                }
                for (;;) {
                    SkipBlanks();
                    if (AtEnd()) Fail("集合项缺少 end");
                    if (IsKeyword("end")) {
                        pos_ += 3;
                        break;
                    }
                    item.props.push_back(ParseProperty(depth));
                }
                v.items.push_back(std::move(item));
            }
        } else if (c == '{') {
            ++pos_;
            v.kind = TResValue::Kind::Binary;
            // Holds the first digit of a pair, or -1 between bytes. Since it survives blanks and
            // line ends, a pair may be split by them: 0A1F gives 10 and then 31.
            int half = -1;
            for (;;) {
                if (AtEnd()) Fail("二进制数据缺少 }");
                char h = s_[pos_++];
                if (h == '}') break;
                // This loop does not go through SkipBlanks, so it counts the lines itself;
                // otherwise errors after a long data block would name the wrong line.
                if (h == '\n') {
                    ++line_;
                    continue;
                }
                if (h == ' ' || h == '\t' || h == '\r') continue;
                int d = std::isdigit(static_cast<unsigned char>(h)) ? h - '0'
                        : (h >= 'A' && h <= 'F')                    ? h - 'A' + 10
                        : (h >= 'a' && h <= 'f')                    ? h - 'a' + 10
                                                                    : -1;
                if (d < 0) Fail("二进制数据中有非十六进制字符");
                if (half < 0) {
                    half = d;
                } else {
                    v.bytes.push_back(static_cast<std::uint8_t>(half * 16 + d));
                    half = -1;
                }
            }
            // A digit left over means half a byte, so the data was cut or damaged.
            if (half >= 0) Fail("二进制数据的十六进制位数为奇数");
        } else if (IdentStart(c)) {
            v.kind = TResValue::Kind::Ident;
            v.text = DottedIdent();
        } else {
            Fail("无法识别的值");
        }
        return v;
    }

    // Reads a decimal integer, a hexadecimal one with $, or a floating point number, and sets the
    // kind to match. A sign may stand before each of them, so -$10 is -16.
    void Number(TResValue& v) {
        std::size_t start = pos_;
        bool negative = false;
        if (Peek() == '-' || Peek() == '+') {
            negative = Peek() == '-';
            ++pos_;
        }
        if (Peek() == '$') {
            ++pos_;
            std::uint64_t value = 0;
            int digits = 0;
            while (!AtEnd() && std::isxdigit(static_cast<unsigned char>(Peek()))) {
                char h = s_[pos_++];
                int d = std::isdigit(static_cast<unsigned char>(h)) ? h - '0' : (std::toupper(h) - 'A' + 10);
                // Sixteen digits fill 64 bits. The value is built unsigned and then cast, so
                // $FFFFFFFFFFFFFFFF comes out as -1.
                if (++digits > 16) Fail("十六进制数过长");
                value = value * 16 + static_cast<unsigned>(d);
            }
            if (digits == 0) Fail("$ 之后应为十六进制数字");
            v.kind = TResValue::Kind::Integer;
            v.integer = static_cast<std::int64_t>(value);
            if (negative) v.integer = -v.integer;
            return;
        }
        if (!std::isdigit(static_cast<unsigned char>(Peek()))) Fail("此处应为数字");
        bool isFloat = false;
        while (!AtEnd() && std::isdigit(static_cast<unsigned char>(Peek()))) ++pos_;
        // A point counts only with a digit behind it; otherwise the number ends before the point
        // and stays an integer.
        if (Peek() == '.' && pos_ + 1 < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_ + 1]))) {
            isFloat = true;
            ++pos_;
            while (!AtEnd() && std::isdigit(static_cast<unsigned char>(Peek()))) ++pos_;
        }
        if (Peek() == 'e' || Peek() == 'E') {
            // The letter may belong to the next word: in 12end no digit follows the e, so the
            // position goes back and the number is 12. In 12e3 the digit follows and the value is
            // a float.
            std::size_t save = pos_;
            ++pos_;
            if (Peek() == '-' || Peek() == '+') ++pos_;
            if (std::isdigit(static_cast<unsigned char>(Peek()))) {
                isFloat = true;
                while (!AtEnd() && std::isdigit(static_cast<unsigned char>(Peek()))) ++pos_;
            } else {
                pos_ = save;
            }
        }
        String text(s_.substr(start, pos_ - start));
        // The scan has already settled the syntax, so what the conversions can still throw is a
        // range error; it is turned into one that carries the line.
        try {
            std::size_t used = 0;
            if (isFloat) {
                v.kind = TResValue::Kind::Float;
                v.number = std::stod(text, &used);
            } else {
                v.kind = TResValue::Kind::Integer;
                v.integer = std::stoll(text, &used);
            }
        } catch (const std::exception&) {
            Fail("数值超出范围: " + text);
        }
    }

    // 'quoted' with '' for a quote, #nnn character codes (UTF-16 units, pairs joined), + continuation.
    String StringValue() {
        String out;
        // A first half of a UTF-16 pair waits here until its second half arrives, with zero
        // meaning none waits. Quoted text, another first half, an ordinary code or the end of the
        // string while one waits is an error. A + in between is allowed.
        std::uint32_t highSurrogate = 0;
        auto flushSurrogate = [&] {
            if (highSurrogate) Fail("字符代码中有不成对的代理项");
        };
        for (;;) {
            char c = Peek();
            if (c == '\'') {
                flushSurrogate();
                ++pos_;
                for (;;) {
                    // A quoted part cannot span lines, so a missing quote is reported on its own
                    // line instead of swallowing the text below.
                    if (AtEnd() || Peek() == '\n' || Peek() == '\r') Fail("字符串缺少结束的引号");
                    char ch = s_[pos_++];
                    if (ch == '\'') {
                        // Two quotes in a row stand for one: 'it''s' gives it's. A single one
                        // closes this part, and the outer loop then looks for a code or a + behind
                        // it.
                        if (Peek() == '\'') {
                            out += '\'';
                            ++pos_;
                            continue;
                        }
                        break;
                    }
                    out += ch;
                }
            } else if (c == '#') {
                ++pos_;
                std::uint32_t code = 0;
                int digits = 0;
                if (Peek() == '$') {
                    ++pos_;
                    while (!AtEnd() && std::isxdigit(static_cast<unsigned char>(Peek()))) {
                        char h = s_[pos_++];
                        code =
                            code * 16 + static_cast<std::uint32_t>(std::isdigit(static_cast<unsigned char>(h))
                                                                       ? h - '0'
                                                                       : std::toupper(h) - 'A' + 10);
                        if (++digits > 6) Fail("字符代码过大");
                    }
                } else {
                    while (!AtEnd() && std::isdigit(static_cast<unsigned char>(Peek()))) {
                        code = code * 10 + static_cast<std::uint32_t>(s_[pos_++] - '0');
                        if (++digits > 7) Fail("字符代码过大");
                    }
                }
                if (digits == 0) Fail("# 之后应为字符代码");
                // Example: #55357#56832 is D83D and DE00, which gives 10000 + (3D shifted left by
                // 10) + 200 = 1F600 in hexadecimal, one character of four UTF-8 bytes.
                if (code >= 0xD800 && code < 0xDC00) {
                    flushSurrogate();
                    highSurrogate = code;
                } else if (code >= 0xDC00 && code < 0xE000) {
                    if (!highSurrogate) Fail("字符代码中有不成对的代理项");
                    ::AppendUtf8(out, static_cast<char32_t>(0x10000 + ((highSurrogate - 0xD800) << 10) +
                                                            (code - 0xDC00)));
                    highSurrogate = 0;
                } else {
                    flushSurrogate();
                    if (code > 0x10FFFF) Fail("字符代码过大");
                    ::AppendUtf8(out, static_cast<char32_t>(code));
                }
            } else {
                // A + may stand on a later line, so the blanks are skipped on trial. If there is
                // none, position and line both go back; restoring the position alone would count
                // the skipped line ends twice.
                std::size_t save = pos_;
                int saveLine = line_;
                SkipBlanks();
                if (Peek() == '+') {
                    ++pos_;
                    SkipBlanks();
                    if (Peek() != '\'' && Peek() != '#') Fail("+ 之后应为字符串");
                    continue;
                }
                pos_ = save;
                line_ = saveLine;
                flushSurrogate();
                // Quoted bytes were copied unchanged, so the check is made once over the whole
                // result before it leaves the parser.
                if (!IsValidUtf8(out)) Fail("字符串不是有效的 UTF-8");
                return out;
            }
        }
    }

    std::string_view s_;
    std::size_t pos_ = 0;
    int line_ = 1;
};
}  // namespace

TResObject ParseFormResource(std::string_view text) {
    return Parser(text).ParseRoot();
}

// ---- Roots and the resource registry -----------------------------------------------------------------

String TResourceRoot::Key(const String& name) {
    // Handler names compare without regard to case. FindHandler looks up this form, so entries
    // have to be stored under it as well.
    return LowerCase(name);
}

const std::any* TResourceRoot::FindHandler(const String& name) const {
    auto it = handlers_.find(Key(name));
    return it == handlers_.end() ? nullptr : &it->second;
}

namespace {
// A local static is built on first use, so registrations that run during static initialization of
// other source files find a working map.
std::map<String, String>& Resources() {
    static std::map<String, String> map;
    return map;
}
}  // namespace

void RegisterFormResource(const String& className, String text) {
    // A second registration under the same name, in whatever case, replaces the first.
    Resources()[LowerCase(className)] = std::move(text);
}

// Takes the class name from the header, so object Form1: TForm1 is registered as TForm1. The
// fallback stays in force when the first line has no colon or no name follows it.
void RegisterFormResourceText(const String& fallback, String text) {
    // Only the header line is read here; the whole text is parsed when a form loads it.
    String name = fallback;
    std::size_t colon = text.find(':');
    std::size_t eol = text.find('\n');
    // A colon after the first line end belongs to the body, such as a child's header, and must not
    // name the form.
    if (colon != String::npos && (eol == String::npos || colon < eol)) {
        std::size_t start = colon + 1;
        while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
        std::size_t end = start;
        while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
            ++end;
        if (end > start) name = text.substr(start, end - start);
    }
    RegisterFormResource(name, std::move(text));
}

// Gives null for an unknown name. The pointer leads into the registry, so registering the same
// name again changes the text behind it.
const String* FindFormResource(const String& className) {
    auto it = Resources().find(LowerCase(className));
    return it == Resources().end() ? nullptr : &it->second;
}

// The names come back lowercased and in sorted order, as the map holds them, not as they were
// registered.
std::vector<String> FormResourceNames() {
    std::vector<String> out;
    for (const auto& [k, v] : Resources()) out.push_back(k);
    return out;
}

void LoadFormResourceOf(TComponent* root, const String& className) {
    const String* text = FindFormResource(className);
    if (!text) throw EFormResourceError("找不到 " + className + " 的窗体资源");
    LoadFormResource(root, *text, className);
}

// Does nothing for a component that is not a resource root. For the others it loads the resources
// in list order, then runs the binders, then calls AfterConstruction.
void InitializeResourceRoot(TComponent* component) {
    auto* root = dynamic_cast<TResourceRoot*>(component);
    if (!root) return;
    try {
        // The order matters: an inherited block looks up a component that must already exist, so
        // the resource that creates it has to come first. Binders wait until the last resource is
        // in.
        for (const String& name : root->resources_) LoadFormResourceOf(component, name);
        for (auto& bind : root->binders_) bind(component);
    } catch (...) {
        // The mark is set before the exception travels on, so code that then destroys the object
        // can tell that it was never completed. AfterConstruction is not reached.
        root->constructionFailed_ = true;
        throw;
    }
    root->AfterConstruction();
}

// ---- Loader ------------------------------------------------------------------------------------------

namespace {
// Serves one load and is then thrown away. Its lists cover this load alone: created_ for cleanup,
// loading_ for components to take out of the loading state, fixups_ for postponed references. A
// root that loads several resources gets a new Loader for each.
class Loader {
  public:
    Loader(TComponent* root, const String& declaredClass)
        : root_(root), handlers_(dynamic_cast<TResourceRoot*>(root)), declaredClass_(declaredClass) {}

    // Runs in a fixed order: check the class, set the root's properties, build the children,
    // resolve references, and end the loading state. An exception in between undoes the creation
    // and is passed on.
    void Load(const TResObject& top) {
        const TClassInfo* rootClass = FindClass(top.className);
        // Three ways to match: the root's own class name, the class the caller declared, or a
        // registered class that the root is an instance of. The last lets a derived form load the
        // resource of its ancestor.
        bool matches = SameText(top.className, ClassNameOf(root_)) ||
                       (!declaredClass_.empty() && SameText(top.className, declaredClass_)) ||
                       (rootClass && rootClass->IsInstance(root_));
        if (!matches)
            Fail(top.line, "资源的类 " + top.className + " 与窗体的类 " + ClassNameOf(root_) + " 不符");
        try {
            MarkLoading(root_);
            if (!top.name.empty() && !SameText(root_->Name(), top.name)) SetRootName(top.name);
            ApplyProps(root_, top.props, root_);
            for (const TResObject& child : top.children) LoadChild(child, root_, root_);
            // Runs while the components are still loading, so the code behind SetLoading(false)
            // already finds its references set.
            for (auto& fix : fixups_) fix();
            fixups_.clear();
        } catch (...) {
            // The components this load made go again; the others leave the loading state.
            std::unordered_set<TComponent*> made(created_.begin(), created_.end());
            // Newest first, so a component created inside an inline frame goes before the frame
            // that owns it.
            for (auto it = created_.rbegin(); it != created_.rend(); ++it) TComponent::Free(*it);
            for (TComponent* c : loading_) {
                if (made.count(c)) continue;
                try {
                    c->SetLoading(false);
                } catch (...) {
                }
            }
            throw;
        }
        // Loaded runs for the children first and for the root last.
        for (TComponent* c : loading_)
            if (c != root_) c->SetLoading(false);
        root_->SetLoading(false);
    }

  private:
    [[noreturn]] static void Fail(int line, const String& what) {
        throw EFormResourceError("窗体资源第 " + std::to_string(line) + " 行: " + what);
    }

    void MarkLoading(TComponent* c) {
        // A component already in the loading state is not entered again, which keeps duplicates
        // out of loading_.
        if (c->IsLoading()) return;
        c->SetLoading(true);
        loading_.push_back(c);
    }

    // With Form1 taken by another component of the owner, the root becomes Form1_1, and with that
    // taken too, Form1_2. Finding the root itself under the name is no conflict, and a root
    // without an owner keeps the plain name.
    void SetRootName(const String& name) {
        // A second instance of a form under the same owner gets a numbered name, as the framework does.
        String candidate = name;
        for (int i = 1; root_->Owner() && root_->Owner()->FindComponent(candidate) &&
                        root_->Owner()->FindComponent(candidate) != root_;
             ++i)
            candidate = name + "_" + std::to_string(i);
        root_->SetName(candidate);
    }

    // The parent is what the component is placed in; the context is its owner and the scope for
    // its name. They differ for a button on a panel, where the panel is the parent and the form
    // the context.
    void LoadChild(const TResObject& obj, TComponent* parent, TComponent* context) {
        TComponent* comp = nullptr;
        const TClassInfo* info = FindClass(obj.className);
        // An inherited block changes a component that an earlier step made, so it is found by name
        // and not created. The class must be the same by name, or a registered one that the
        // component is an instance of.
        if (obj.kind == TResObject::Kind::Inherited) {
            comp = context->FindComponent(obj.name);
            if (!comp) Fail(obj.line, "继承的组件 " + obj.name + " 不存在");
            if (!SameText(ClassNameOf(comp), obj.className) && !(info && info->IsInstance(comp)))
                Fail(obj.line,
                     "组件 " + obj.name + " 的类是 " + ClassNameOf(comp) + "，不是 " + obj.className);
            MarkLoading(comp);
        } else {
            if (!info) Fail(obj.line, "类 " + obj.className + " 未注册");
            if (!info->Create) Fail(obj.line, "类 " + obj.className + " 不能由资源创建");
            try {
                comp = info->Create(context);
            } catch (const EFormResourceError&) {
                throw;
            } catch (const std::exception& e) {
                Fail(obj.line, "创建 " + obj.name + ": " + obj.className + " 失败: " + e.what());
            }
            // Entered before the name is set, so a rejected name, such as a duplicate, still leads
            // to the component being freed.
            created_.push_back(comp);
            MarkLoading(comp);
            try {
                comp->SetName(obj.name);
            } catch (const std::exception& e) {
                Fail(obj.line, e.what());
            }
            // Non-visual components sit at the root's level without a parent.
            const TClassInfo* actual = ClassInfoOf(comp);
            bool placed = actual && actual->PlaceChild(comp, parent);
            // Failing to be placed is acceptable directly under the context, but not inside
            // another component, where the nesting would be lost without notice.
            if (!placed && parent != context)
                Fail(obj.line, "组件 " + obj.name + " 不能放在 " + parent->Name() + " 之中");
        }
        // Comes after the placing, because a position needs a parent to count in. A negative
        // position means the block gave none.
        if (obj.position >= 0) MoveTo(comp, obj.position);
        // An inline frame's own components are looked up in the frame.
        TComponent* childContext = obj.kind == TResObject::Kind::Inline ? comp : context;
        ApplyProps(comp, obj.props, childContext);
        for (const TResObject& child : obj.children) LoadChild(child, comp, childContext);
    }

    // A positioned block: a menu item takes that place among its parent item's items, a control that
    // place in its parent's z-order.
    static void MoveTo(TComponent* comp, int position) {
        if (auto* item = dynamic_cast<TMenuItem*>(comp)) {
            // The item is already among its parent's items, so the last valid index is Count() -
            // 1: with three items, position 5 becomes 2.
            if (TMenuItem* parent = item->Parent())
                parent->Insert(std::min(position, parent->Count() - 1), item);
        } else if (auto* control = dynamic_cast<TControl*>(comp)) {
            if (TWinControl* parent = control->Parent()) parent->MoveControlTo(control, position);
        }
    }

    void ApplyProps(TObject* target, const std::vector<TResProperty>& props, TComponent* context) {
        for (const TResProperty& p : props) ApplyProp(target, p, context);
    }

    // Used for messages: the component's name, or the class name for unnamed components and for
    // objects that are not components, such as fonts or collection items.
    String NameOf(TObject* o) const {
        if (auto* c = dynamic_cast<TComponent*>(o); c && !c->Name().empty()) return c->Name();
        return ClassNameOf(o);
    }

    // Sets one property in two steps. The dotted path leads to the object that holds the property,
    // so Font.Style first fetches the Font object and then sets Style on it; the kind in the
    // property table then decides which values are accepted and which setter is called.
    void ApplyProp(TObject* target, const TResProperty& p, TComponent* context) {
        // Walk the dotted path through object properties.
        std::vector<String> parts = Split(p.name, '.');
        TObject* obj = target;
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            const TPropInfo* info = FindPropInfo(obj, parts[i]);
            // In Items.Strings the last part is not a property of its own but the resource's
            // spelling for the content of a string list, so the walk stops one part early.
            if (info && info->Kind == TPropKind::StringList && i + 2 == parts.size() &&
                SameText(parts[i + 1], "Strings")) {
                SetStrings(obj, *info, p);
                return;
            }
            if (!info || !info->GetObject) {
                if (p.value.kind == TResValue::Kind::Binary) return;  // data a class reads for itself
                Fail(p.line, NameOf(target) + " 没有属性 " + p.name);
            }
            obj = info->GetObject(obj);
            if (!obj) Fail(p.line, "属性 " + p.name + " 没有对象");
        }
        const TPropInfo* info = FindPropInfo(obj, parts.back());
        if (!info) {
            if (p.value.kind == TResValue::Kind::Binary) return;
            Fail(p.line, NameOf(target) + " 没有属性 " + p.name);
        }
        // Such a property is accepted whatever its value, and nothing is set.
        if (info->Ignore) return;
        const TResValue& v = p.value;
        // Fail throws, so the code behind a call of wrongKind is not reached; the checks below
        // rely on that instead of returning.
        auto wrongKind = [&]() { Fail(p.line, "属性 " + p.name + " 的值类型不对"); };
        try {
            switch (info->Kind) {
                // Takes a number or, if the property has a table of names, one of those names,
                // compared without case. A name outside the table is an error, not zero.
                case TPropKind::Integer: {
                    if (!info->Set) wrongKind();
                    if (v.kind == TResValue::Kind::Integer) {
                        info->Set(obj, Variant(static_cast<long long>(v.integer)));
                    } else if (v.kind == TResValue::Kind::Ident && info->Idents) {
                        bool found = false;
                        for (const auto& [name, value] : *info->Idents)
                            if (SameText(name, v.text)) {
                                info->Set(obj, Variant(value));
                                found = true;
                                break;
                            }
                        if (!found) Fail(p.line, "属性 " + p.name + " 不认识值 " + v.text);
                    } else {
                        wrongKind();
                    }
                    break;
                }
                case TPropKind::Boolean:
                    if (v.kind != TResValue::Kind::Ident ||
                        (!SameText(v.text, "True") && !SameText(v.text, "False")))
                        wrongKind();
                    info->Set(obj, Variant(SameText(v.text, "True")));
                    break;
                case TPropKind::Float:
                    // A whole number is written without a point and parsed as an integer, so 2 has
                    // to be accepted here as 2.0.
                    if (v.kind == TResValue::Kind::Integer)
                        info->Set(obj, Variant(static_cast<double>(v.integer)));
                    else if (v.kind == TResValue::Kind::Float)
                        info->Set(obj, Variant(v.number));
                    else
                        wrongKind();
                    break;
                case TPropKind::String:
                    if (v.kind != TResValue::Kind::String) wrongKind();
                    info->Set(obj, Variant(v.text));
                    break;
                case TPropKind::Enum: {
                    if (v.kind != TResValue::Kind::Ident) wrongKind();
                    // The value is the place in the table of names, so that table has to keep the
                    // order of the enumeration.
                    int index = IndexOfName(*info, v.text);
                    if (index < 0) Fail(p.line, "属性 " + p.name + " 不认识值 " + v.text);
                    info->Set(obj, Variant(index));
                    break;
                }
                case TPropKind::Set: {
                    if (v.kind != TResValue::Kind::Set) wrongKind();
                    // One bit for each name, at its place in the table: the first and third names
                    // give 1 + 4 = 5. Places above 62 are refused, since bit 63 is the sign. An
                    // empty set gives 0, and a repeated name changes nothing.
                    long long mask = 0;
                    for (const String& e : v.set) {
                        int index = IndexOfName(*info, e);
                        if (index < 0 || index > 62) Fail(p.line, "属性 " + p.name + " 不认识值 " + e);
                        mask |= 1LL << index;
                    }
                    info->Set(obj, Variant(mask));
                    break;
                }
                case TPropKind::Component: {
                    if (v.kind != TResValue::Kind::Ident) wrongKind();
                    // References may point forward: resolved once every component exists.
                    String ref = v.text;
                    int line = p.line;
                    String propName = p.name;
                    // The closure keeps copies of the names and the line but plain pointers to the
                    // target and its property entry, so both must stay alive until Load runs the
                    // fixups.
                    fixups_.push_back([this, obj, info, ref, context, line, propName] {
                        TComponent* c = Resolve(ref, context);
                        // The word nil clears the reference, but only if no component bears that
                        // name.
                        if (!c && SameText(ref, "nil")) {
                            info->SetComponent(obj, nullptr);
                            return;
                        }
                        if (!c) Fail(line, "属性 " + propName + " 引用的组件 " + ref + " 不存在");
                        if (!info->SetComponent(obj, c))
                            Fail(line, "属性 " + propName + " 不接受 " + ref + " (" + ClassNameOf(c) + ")");
                    });
                    break;
                }
                case TPropKind::Event: {
                    if (v.kind != TResValue::Kind::Ident) wrongKind();
                    // Handlers come from the root alone, also for components inside an inline
                    // frame. They are bound at once, since unlike components they do not depend on
                    // the rest of the tree.
                    if (!handlers_) Fail(p.line, "事件 " + p.name + " 没有可绑定的窗体");
                    const std::any* h = handlers_->FindHandler(v.text);
                    if (!h)
                        Fail(p.line,
                             ClassNameOf(root_) + " 没有处理程序 " + v.text + " (事件 " + p.name + ")");
                    // The handler is held in a std::any; a false result means its signature is not
                    // the one the event takes.
                    if (!info->SetEvent(obj, *h))
                        Fail(p.line, "处理程序 " + v.text + " 的参数与事件 " + p.name + " 不符");
                    break;
                }
                case TPropKind::StringList:
                    SetStrings(obj, *info, p);
                    break;
                case TPropKind::Collection: {
                    if (v.kind != TResValue::Kind::Collection) wrongKind();
                    // Cleared first, so a derived form's list replaces the inherited one instead
                    // of growing it.
                    info->ClearItems(obj);
                    for (const TResItem& item : v.items) {
                        TObject* o = info->AddItem(obj);
                        ApplyProps(o, item.props, context);
                    }
                    break;
                }
                case TPropKind::Binary:
                    if (v.kind != TResValue::Kind::Binary) wrongKind();
                    info->SetBinary(obj, v.bytes);
                    break;
                // An object as a whole has no value in a resource; its parts are reached through a
                // dotted name.
                case TPropKind::Object:
                    wrongKind();
            }
        } catch (const EFormResourceError&) {
            throw;
        } catch (const std::exception& e) {
            Fail(p.line, "设置 " + NameOf(target) + "." + p.name + " 失败: " + e.what());
        }
    }

    // Reached by Items.Strings and by a string list property named directly. The old content is
    // replaced, and the update bracket groups the changes.
    void SetStrings(TObject* obj, const TPropInfo& info, const TResProperty& p) {
        if (p.value.kind != TResValue::Kind::List) Fail(p.line, "属性 " + p.name + " 应为字符串列表");
        auto* list = static_cast<TStringList*>(info.GetObject(obj));
        if (!list) Fail(p.line, "属性 " + p.name + " 没有列表");
        list->BeginUpdate();
        list->Clear();
        for (const TResValue& item : p.value.list) {
            if (item.kind != TResValue::Kind::String) {
                // Fail throws, so the update has to be closed first; otherwise the list would stay
                // locked in its updating state.
                list->EndUpdate();
                Fail(item.line, "属性 " + p.name + " 的列表项应为字符串");
            }
            list->Add(item.text);
        }
        list->EndUpdate();
    }

    // Gives -1 both for an unknown name and for a property without a table, so callers need one
    // check.
    static int IndexOfName(const TPropInfo& info, const String& name) {
        if (!info.Names) return -1;
        for (std::size_t i = 0; i < info.Names->size(); ++i)
            if (SameText((*info.Names)[i], name)) return static_cast<int>(i);
        return -1;
    }

    // Names of a context's components, indexed once: resources hold many references.
    TComponent* Find(TComponent* context, const String& name) {
        // The index is a snapshot, and its use is limited to the fixups for that reason: built
        // earlier, it would miss components created later. If two names agree apart from case, the
        // first one listed is kept.
        auto& index = names_[context];
        if (index.empty())
            for (TComponent* c : context->ComponentList())
                if (!c->Name().empty()) index.emplace(LowerCase(c->Name()), c);
        auto it = index.find(LowerCase(name));
        return it == index.end() ? nullptr : it->second;
    }

    // A plain name is sought in the context first, so a frame's own Edit1 wins over the form's,
    // then in the root, and last as the name of the root itself. The result is null if nothing
    // fits.
    TComponent* Resolve(const String& ref, TComponent* context) {
        std::vector<String> parts = Split(ref, '.');
        TComponent* c = nullptr;
        if (parts.size() == 1) {
            c = Find(context, ref);
            if (!c && context != root_) c = Find(root_, ref);
            if (!c && SameText(ref, root_->Name())) c = root_;
            return c;
        }
        // Owner.Component: the owner is the root, or a component of it.
        c = SameText(parts[0], root_->Name()) ? root_ : root_->FindComponent(parts[0]);
        // Goes down one owner for each part: Frame1.Edit1 finds Frame1 in the root and then Edit1
        // in Frame1. A part that is not found ends the walk with null.
        for (std::size_t i = 1; c && i < parts.size(); ++i) c = c->FindComponent(parts[i]);
        return c;
    }

    // The result has at least one part, even for an empty text, which is why ApplyProp can use
    // back() unchecked. Empty parts are kept.
    static std::vector<String> Split(const String& s, char sep) {
        std::vector<String> out;
        std::size_t start = 0;
        for (;;) {
            std::size_t at = s.find(sep, start);
            out.push_back(s.substr(start, at == String::npos ? String::npos : at - start));
            if (at == String::npos) break;
            start = at + 1;
        }
        return out;
    }

    TComponent* root_;
    // Null if the root is not a TResourceRoot; such a root can still be loaded as long as the
    // resource binds no events.
    TResourceRoot* handlers_;
    String declaredClass_;
    std::vector<TComponent*> created_;
    std::vector<TComponent*> loading_;
    std::vector<std::function<void()>> fixups_;
    std::unordered_map<TComponent*, std::unordered_map<String, TComponent*>> names_;
};
}  // namespace

void LoadFormResource(TComponent* root, std::string_view text, const String& declaredClass) {
    // The text is parsed in full before the loader touches the root, so a syntax error leaves the
    // root as it was. The tree stays alive here for the whole load.
    TResObject top = ParseFormResource(text);
    Loader(root, declaredClass).Load(top);
}
