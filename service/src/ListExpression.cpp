/*
 * Reads a call-like text, a list name followed by arguments in brackets, into a name and typed
 * arguments, or reports the character where reading failed. ParseListExpression first checks the
 * length and the encoding, then hands the text to a Reader. The Reader goes through it once from
 * left to right; its helpers share one position and move it past what they accept. Nothing is
 * evaluated here: values stay text and carry only a kind.
 */
#include "service/ListExpression.h"

#include "base/Numbers.h"

namespace {

// Holds only a view, so the text must outlive the Reader. Use one Reader for one call of Read,
// since the position is not reset.
class Reader {
  public:
    Reader(std::string_view text, bool allowCodes) : text_(text), allowCodes_(allowCodes) {}

    std::optional<ListExpression> Read(String* error) {
        ListExpression out;
        SkipBlanks();
        std::size_t start = at_;
        while (at_ < text_.size() && IsNameByte(text_[at_])) ++at_;
        if (at_ == start) return Fail(error, "应以列表名称开头");
        out.Source = String(text_.substr(start, at_ - start));
        SkipBlanks();
        if (!Take('(')) return Fail(error, "列表名称后应为“(”");
        SkipBlanks();
        // An empty pair of brackets is accepted, but after a comma another argument must follow:
        // "f()" passes and "f(1,)" fails.
        if (!Take(')')) {
            for (;;) {
                // Checked before the argument is read, so exactly kMaxListArguments pass and the
                // error points at the first one too many.
                if (out.Args.size() >= kMaxListArguments)
                    return Fail(error, "参数超过" + IntToStr(kMaxListArguments) + "个");
                ListArgument arg;
                if (!Argument(arg, error)) return std::nullopt;
                out.Args.push_back(std::move(arg));
                SkipBlanks();
                if (Take(')')) break;
                if (!Take(',')) return Fail(error, "参数后应为“,”或“)”");
                SkipBlanks();
            }
        }
        SkipBlanks();
        // The whole text must be used up, so "f(1) x" is refused.
        if (at_ != text_.size()) return Fail(error, "“)”后不应再有内容");
        return out;
    }

  private:
    static bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    // Names are letters, digits, '_' and any non-ASCII character (list sources have Chinese names).
    static bool IsNameByte(char c) {
        return IsAsciiLetter(c) || IsDigit(c) || c == '_' || static_cast<unsigned char>(c) >= 0x80;
    }

    void SkipBlanks() {
        while (at_ < text_.size() &&
               (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r' || text_[at_] == '\n'))
            ++at_;
    }
    bool Take(char c) {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    // Ignores the case of the text only; word itself must be given in lower case. On a mismatch
    // the position stays where it was.
    bool TakeWord(std::string_view word) {
        if (text_.size() - at_ < word.size()) return false;
        for (std::size_t i = 0; i < word.size(); ++i) {
            char c = text_[at_ + i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != word[i]) return false;
        }
        at_ += word.size();
        return true;
    }

    // The position in characters, for messages.
    std::size_t Column() const {
        std::size_t n = 1;
        for (std::size_t i = 0; i < at_ && i < text_.size(); ++i)
            if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) ++n;
        return n;
    }
    // Reports the current position, so callers that want to point at the start of a bad item set
    // at_ back first. Read returns the result directly; the bool helpers ignore it and return
    // false.
    std::nullopt_t Fail(String* error, const String& what) const {
        if (error) *error = "第" + IntToStr(static_cast<std::int64_t>(Column())) + "个字符处" + what;
        return std::nullopt;
    }

    bool Quoted(String& out, String* error) {
        if (!Take('\'')) {
            Fail(error, "应为单引号括起的文本");
            return false;
        }
        for (;;) {
            if (at_ >= text_.size()) {
                Fail(error, "文本缺少结尾的单引号");
                return false;
            }
            char c = text_[at_++];
            if (c == '\'') {
                // A second quote right after the first stands for one quote in the text, so 'a''b'
                // gives a'b. A single one ends it.
                if (!Take('\'')) return true;
                out += '\'';
            } else {
                out += c;
            }
        }
    }

    // The first character decides the kind. to_date is tried before codes, because it would also
    // pass as a code.
    bool Argument(ListArgument& arg, String* error) {
        if (at_ >= text_.size()) {
            Fail(error, "缺少参数");
            return false;
        }
        char c = text_[at_];
        if (c == '\'') {
            arg.Type = ListArgument::Kind::Text;
            return Quoted(arg.Value, error);
        }
        if (IsDigit(c) || c == '-' || c == '+' || c == '.') {
            std::size_t start = at_;
            if (c == '-' || c == '+') ++at_;
            // Counts digits on both sides of the point: "5." and ".5" are accepted, while "-" and
            // "." have none and fail. An exponent isn't read, so "1e5" stops after the 1.
            std::size_t digits = 0;
            while (at_ < text_.size() && IsDigit(text_[at_])) ++at_, ++digits;
            if (Take('.'))
                while (at_ < text_.size() && IsDigit(text_[at_])) ++at_, ++digits;
            if (digits == 0 || digits > 30) {
                at_ = start;
                Fail(error, "数字无效");
                return false;
            }
            arg.Type = ListArgument::Kind::Number;
            // Kept as written, sign included, so no precision is lost in a conversion.
            arg.Value = String(text_.substr(start, at_ - start));
            return true;
        }
        if (TakeWord("to_date")) {
            SkipBlanks();
            String digits, format;
            if (!Take('(')) {
                Fail(error, "to_date后应为“(”");
                return false;
            }
            SkipBlanks();
            if (!Quoted(digits, error)) return false;
            SkipBlanks();
            if (!Take(',')) {
                Fail(error, "to_date的日期后应为“,”");
                return false;
            }
            SkipBlanks();
            if (!Quoted(format, error)) return false;
            SkipBlanks();
            if (!Take(')')) {
                Fail(error, "to_date应以“)”结束");
                return false;
            }
            bool eight = digits.size() == 8;
            for (char d : digits) eight = eight && IsDigit(d);
            // The word to_date may be in either case, but the format must match exactly:
            // 'YYYYMMDD' is refused.
            if (format != "yyyymmdd" || !eight) {
                Fail(error, "to_date只接受八位数字的日期和格式'yyyymmdd'");
                return false;
            }
            arg.Type = ListArgument::Kind::Date;
            arg.Value = digits;
            return true;
        }
        if (allowCodes_ && (c == ':' || IsAsciiLetter(c) || c == '_')) {
            std::size_t start = at_;
            Take(':');
            while (at_ < text_.size() &&
                   (IsAsciiLetter(text_[at_]) || IsDigit(text_[at_]) || text_[at_] == '_'))
                ++at_;
            // A colon needs at least one character after it, whereas a single letter without a
            // colon is a valid code.
            if (at_ - start < 2 && text_[start] == ':') {
                at_ = start;
                Fail(error, "参数代码无效");
                return false;
            }
            arg.Type = ListArgument::Kind::Code;
            arg.Value = String(text_.substr(start, at_ - start));
            return true;
        }
        Fail(error, "参数应为数字、单引号括起的文本或to_date日期");
        return false;
    }

    std::string_view text_;
    bool allowCodes_;
    // Byte offset of the next unread character; never beyond the size, so the subtraction in
    // TakeWord can't wrap.
    std::size_t at_ = 0;
};

}  // namespace

// The length is checked first to keep the work bounded. The encoding must be valid before reading,
// since names and error positions depend on it. error may be null.
std::optional<ListExpression> ParseListExpression(std::string_view text, bool allowCodes, String* error) {
    if (text.size() > kMaxListExpressionLength) {
        if (error) *error = "表达式超过" + IntToStr(kMaxListExpressionLength) + "个字节";
        return std::nullopt;
    }
    if (!IsValidUtf8(text)) {
        if (error) *error = "表达式不是有效的文本";
        return std::nullopt;
    }
    return Reader(text, allowCodes).Read(error);
}
