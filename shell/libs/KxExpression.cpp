/*
 * Checks the text of a formula and describes its first fault, without computing a value. The text
 * is first decoded into characters, so that positions count characters and not bytes; then a
 * recursive descent runs from Expression through Additive, Term and Unary to Primary. The methods
 * share one cursor, which only moves forward, and a Fault thrown at any depth ends the walk and
 * becomes the message in CheckExpression. Bracketed names are looked up in ExpressionNames, but
 * functions in kFunctions, so a function added there needs its own entry in ExpressionFunctions to
 * be listed.
 */
#include "KxExpression.h"

#include <cctype>
#include <string>

namespace {

struct TFunctionRule {
    const char* name;
    int minArgs;
    int maxArgs;  // -1: any number from minArgs
};
// The names are in capitals because Function() raises what it reads to capitals before comparing.
const TFunctionRule kFunctions[] = {
    {"MIN", 2, -1}, {"MAX", 2, -1}, {"ABS", 1, 1}, {"ROUND", 2, 2}, {"POWER", 2, 2}, {"IF", 3, 3},
};

String Num(std::size_t n) {
    return std::to_string(n);
}

// A fault found while reading; position is 1-based, in characters.
struct Fault {
    std::size_t position;
    String message;
};

// Recursive descent over the characters; the depth is bounded so that a hostile text cannot exhaust
// the stack.
class Checker {
  public:
    explicit Checker(const String& text) {
        std::size_t i = 0;
        char32_t cp = 0;
        while (i < text.size()) {
            // The fault is placed just after the characters decoded so far: a bad byte following
            // "1+" is reported at 3.
            if (!DecodeUtf8(text, i, cp)) throw Fault{chars_.size() + 1, "含有无效字符"};
            chars_.push_back(cp);
        }
    }

    void Run() {
        SkipBlanks();
        // An empty or blank formula passes.
        if (pos_ >= chars_.size()) return;
        Expression(true);
        SkipBlanks();
        // One expression must use up the whole text: "1 2" stops at the 2 and is reported at
        // position 3.
        if (pos_ < chars_.size()) {
            if (chars_[pos_] == U')') Fail("的右括号“)”没有对应的左括号");
            Fail("处应为运算符");
        }
    }

  private:
    [[noreturn]] void Fail(const String& what) { throw Fault{pos_ + 1, what}; }
    // For faults that belong to an earlier place than the cursor, such as a bracket that is never
    // closed.
    [[noreturn]] void FailAt(std::size_t at, const String& what) { throw Fault{at + 1, what}; }

    void SkipBlanks() {
        while (pos_ < chars_.size() &&
               (chars_[pos_] == U' ' || chars_[pos_] == U'\t' || chars_[pos_] == U'\r' ||
                chars_[pos_] == U'\n' || chars_[pos_] == U'\u3000'))
            ++pos_;
    }
    // Skips blanks but does not consume c: after true the cursor stands on c, and the caller steps
    // over it.
    bool Peek(char32_t c) {
        SkipBlanks();
        return pos_ < chars_.size() && chars_[pos_] == c;
    }

    // comparison := additive [op additive]
    void Expression(bool comparisonAllowed) {
        // The whole formula counts as one level, so 199 nested brackets pass and the 200th fails.
        // Unary shares the counter.
        if (++depth_ > 200) Fail("处嵌套过深");
        Additive();
        SkipBlanks();
        if (pos_ < chars_.size() && (chars_[pos_] == U'<' || chars_[pos_] == U'>' || chars_[pos_] == U'=')) {
            const std::size_t at = pos_;
            const char32_t first = chars_[pos_++];
            // Takes the second character of "<=", ">=" and "<>". An "=" stands alone, so in "1==2"
            // the second one is reported as a missing operand.
            if (pos_ < chars_.size() && first != U'=' &&
                (chars_[pos_] == U'=' || (first == U'<' && chars_[pos_] == U'>')))
                ++pos_;
            if (!comparisonAllowed) FailAt(at, "的比较只能作为IF的条件或整个公式");
            Additive();
            SkipBlanks();
            // "1<2<3" is refused at its second operator, position 4.
            if (pos_ < chars_.size() &&
                (chars_[pos_] == U'<' || chars_[pos_] == U'>' || chars_[pos_] == U'='))
                Fail("处不能连续比较");
        }
        --depth_;
    }
    void Additive() {
        Term();
        // Term has already taken any products, so in "1+2*3" this loop sees only the plus.
        while (Peek(U'+') || Peek(U'-')) {
            ++pos_;
            Term();
        }
    }
    void Term() {
        Unary();
        while (Peek(U'*') || Peek(U'/')) {
            ++pos_;
            Unary();
        }
    }
    void Unary() {
        if (Peek(U'-') || Peek(U'+')) {
            // A run of signs such as "--1" recurses here without passing through Expression, so it
            // needs its own count.
            if (++depth_ > 200) Fail("处嵌套过深");
            ++pos_;
            Unary();
            --depth_;
            return;
        }
        Primary();
    }
    void Primary() {
        SkipBlanks();
        if (pos_ >= chars_.size()) Fail("处缺少数值、名称或函数");
        const char32_t c = chars_[pos_];
        if ((c >= U'0' && c <= U'9') || c == U'.') return Number();
        if (c == U'[') return Name();
        if (c == U'(') {
            const std::size_t open = pos_++;
            Expression(false);
            if (!Peek(U')')) FailAt(open, "的左括号“(”没有对应的右括号");
            ++pos_;
            return;
        }
        if ((c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z')) return Function();
        if (c == U')') Fail("的右括号“)”前缺少数值、名称或函数");
        Fail("处应为数值、名称、函数或左括号");
    }
    void Number() {
        const std::size_t start = pos_;
        int dots = 0, digits = 0;
        while (pos_ < chars_.size() &&
               ((chars_[pos_] >= U'0' && chars_[pos_] <= U'9') || chars_[pos_] == U'.')) {
            if (chars_[pos_] == U'.')
                ++dots;
            else
                ++digits;
            ++pos_;
        }
        // ".5" and "5." pass; "." has no digit and "1.2.3" has two dots, and both are reported
        // where the number starts.
        if (dots > 1 || digits == 0) FailAt(start, "的数值格式不正确");
    }
    void Name() {
        const std::size_t open = pos_++;
        String name;
        while (pos_ < chars_.size() && chars_[pos_] != U']') {
            // A second left bracket ends the name, so "[a[b]" is reported as unclosed at its first
            // bracket.
            if (chars_[pos_] == U'[') break;
            AppendUtf8(name, chars_[pos_++]);
        }
        if (pos_ >= chars_.size() || chars_[pos_] != U']') FailAt(open, "的名称缺少右方括号“]”");
        ++pos_;
        // The match is exact, so a blank inside the brackets makes the name undefined.
        for (const TExpressionEntry& e : ExpressionNames())
            if (e.Insert == "[" + name + "]") return;
        FailAt(open, "的名称“[" + name + "]”未定义");
    }
    void Function() {
        const std::size_t start = pos_;
        String name;
        while (pos_ < chars_.size() && ((chars_[pos_] >= U'A' && chars_[pos_] <= U'Z') ||
                                        (chars_[pos_] >= U'a' && chars_[pos_] <= U'z') ||
                                        (chars_[pos_] >= U'0' && chars_[pos_] <= U'9')))
            name += static_cast<char>(std::toupper(static_cast<unsigned char>(chars_[pos_++])));
        const TFunctionRule* rule = nullptr;
        for (const TFunctionRule& f : kFunctions)
            if (name == f.name) rule = &f;
        // Tested before the bracket, so an unknown word is reported as undefined even when no
        // bracket follows.
        if (!rule) FailAt(start, "的函数“" + name + "”未定义");
        if (!Peek(U'(')) Fail("处函数" + name + "后应为左括号“(”");
        const std::size_t open = pos_++;
        int args = 0;
        // Empty brackets skip the loop, so "ABS()" is reported as having 0 arguments rather than a
        // missing value.
        if (!Peek(U')')) {
            do {
                if (args > 0) ++pos_;  // the comma
                Expression(name == "IF" && args == 0);
                ++args;
            } while (Peek(U','));
        }
        if (!Peek(U')')) {
            // At the end of the text the unclosed bracket is at fault; otherwise it is the
            // character found in place of a comma or right bracket.
            if (pos_ >= chars_.size()) FailAt(open, "的左括号“(”没有对应的右括号");
            Fail("处应为逗号“,”或右括号“)”");
        }
        ++pos_;
        // Counted once the call is closed, so faults inside the arguments come first. "ABS(1,2)"
        // has 2 where the rule allows 1, and is reported at the A.
        const bool tooFew = args < rule->minArgs, tooMany = rule->maxArgs >= 0 && args > rule->maxArgs;
        if (tooFew || tooMany) {
            const String count = rule->maxArgs < 0 ? "至少" + Num(static_cast<std::size_t>(rule->minArgs))
                                 : rule->minArgs == rule->maxArgs
                                     ? Num(static_cast<std::size_t>(rule->minArgs))
                                     : String();
            FailAt(start, "的函数" + name + "需要" + count + "个参数，实际为" +
                              Num(static_cast<std::size_t>(args)) + "个");
        }
    }

    std::u32string chars_;
    std::size_t pos_ = 0;
    int depth_ = 0;
};

}  // namespace

const std::vector<TExpressionEntry>& ExpressionNames() {
    // Built on the first call and kept, so the reference stays valid. The first text of an entry
    // is what Name() compares, brackets included; changing it changes which formulas pass.
    static const std::vector<TExpressionEntry> names = {
        {"[母基金单位净值]", "母基金当日的单位净值"},
        {"[母基金累计单位净值]", "母基金当日的累计单位净值"},
        {"[上一日单位净值]", "本分级份额上一日的单位净值"},
        {"[份额面值]", "本分级份额的面值"},
        {"[已过天数]", "自运作期起始日至当日已经过的天数"},
        {"[计提天数]", "一年的计提天数"},
        {"[预期年化收益率]", "设置的预期年化收益率(%)"},
    };
    return names;
}

const std::vector<TExpressionEntry>& ExpressionFunctions() {
    static const std::vector<TExpressionEntry> functions = {
        {"MIN(", "MIN(a, b, ...)：最小值"},  {"MAX(", "MAX(a, b, ...)：最大值"},
        {"ABS(", "ABS(x)：绝对值"},          {"ROUND(", "ROUND(x, n)：四舍五入到n位小数"},
        {"POWER(", "POWER(x, y)：x的y次方"}, {"IF(", "IF(条件, 成立时的值, 不成立时的值)"},
    };
    return functions;
}

// An empty answer means no fault was found. "1+" gives a fault at position 3, just past the end,
// where the operand is missing.
String CheckExpression(const String& text) {
    try {
        // Inside the try because decoding in the constructor can throw a Fault too.
        Checker checker(text);
        checker.Run();
        return {};
    } catch (const Fault& f) {
        return "第" + Num(f.position) + "个字符" + f.message;
    }
}
