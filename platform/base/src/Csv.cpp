/*
 * Reads CSV text into records that remember their starting line, and writes records back as
 * comma-separated lines. A file's bytes go through DecodeTextFile first, then CsvSeparator can
 * choose the separator to hand to ParseCsv. Malformed input ends in an ECsvError carrying a line
 * number, not in a partial result.
 */
#include "base/Csv.h"

String DecodeTextFile(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    // UTF-8 is tried first because its check is strict, while many UTF-8 byte sequences would also
    // pass as GBK.
    if (IsValidUtf8(bytes)) return String(bytes);
    try {
        return GbkToUtf8(bytes);
    } catch (const EConvertError&) {
        // The line of the first byte that is neither: count the line feeds before the UTF-8 fault.
        std::size_t i = 0, line = 1;
        char32_t cp = 0;
        while (i < bytes.size() && DecodeUtf8(bytes, i, cp))
            if (cp == '\n') ++line;
        throw ECsvError(line, "文件既不是UTF-8编码也不是GBK编码");
    }
}

char CsvSeparator(std::string_view text) {
    // Looks no further than the first line, where a tab wins over any comma.
    std::string_view first = text.substr(0, text.find_first_of("\r\n"));
    return first.find('\t') != std::string_view::npos ? '\t' : ',';
}

std::vector<CsvRecord> ParseCsv(std::string_view text, std::size_t maxFields, char sep) {
    std::vector<CsvRecord> out;
    std::size_t i = 0, line = 1;
    const std::size_t n = text.size();
    while (i < n) {
        // Blank lines between records are skipped.
        if (text[i] == '\n' || text[i] == '\r') {
            if (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
            ++i;
            ++line;
            continue;
        }
        CsvRecord rec;
        rec.Line = line;
        for (;;) {
            String field;
            if (i < n && text[i] == '"') {
                // An unclosed quote runs to the end of the text, so the error names the line where
                // it opened.
                const std::size_t openLine = line;
                ++i;
                for (;;) {
                    if (i >= n) throw ECsvError(openLine, "引号没有闭合");
                    char c = text[i++];
                    if (c == '"') {
                        // A doubled quote stands for one and the field goes on; a single one
                        // closes it.
                        if (i < n && text[i] == '"') {
                            field += '"';
                            ++i;
                            continue;
                        }
                        break;
                    }
                    if (c == '\n') ++line;
                    field += c;
                }
                if (i < n && text[i] != sep && text[i] != '\n' && text[i] != '\r')
                    throw ECsvError(line, "引号之后应为分隔符或换行");
            } else {
                while (i < n && text[i] != sep && text[i] != '\n' && text[i] != '\r') {
                    if (text[i] == '"') throw ECsvError(line, "未加引号的字段中含有引号");
                    field += text[i++];
                }
            }
            rec.Fields.push_back(std::move(field));
            // Tested as fields arrive, so an overlong record stops at field maxFields + 1.
            if (rec.Fields.size() > maxFields) throw ECsvError(rec.Line, "字段太多");
            if (i < n && text[i] == sep) {
                ++i;
                // A separator promises another field, even at the end of the text: "a," gives "a"
                // and "".
                continue;
            }
            break;
        }
        // Takes CR LF, LF or CR as one line break.
        if (i < n && text[i] == '\r') ++i;
        if (i < n && text[i] == '\n') ++i;
        ++line;
        out.push_back(std::move(rec));
    }
    return out;
}

String CsvLine(const std::vector<String>& fields) {
    String out;
    for (std::size_t k = 0; k < fields.size(); ++k) {
        if (k) out += ',';
        const String& f = fields[k];
        // Quoting is used just where the reader needs it: say "hi" becomes "say ""hi""".
        if (f.find_first_of(",\"\r\n") == String::npos) {
            out += f;
            continue;
        }
        out += '"';
        for (char c : f) {
            if (c == '"') out += '"';
            out += c;
        }
        out += '"';
    }
    return out + "\r\n";
}
