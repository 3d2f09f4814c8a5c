/*
 * Reads the first sheet of an xlsx file held in memory into rows of cell texts. ReadFirstSheet
 * opens the zip archive, follows the workbook's relationships to the parts it needs, loads the
 * shared strings and cell styles, then walks the sheet's rows in order and turns each cell into
 * text by its type and number format. The styles and strings must be loaded first because cells
 * refer to them by position. Archive::Part holds each part's unpacked size to the caller's limit.
 * Unreadable input ends in an EReportError from Fail, so the caller gets the whole sheet or
 * nothing.
 */
#include "report/WorkbookReader.h"

#include <zip.h>

#include <cctype>
#include <cmath>
#include <functional>
#include <map>
#include <optional>

#include "base/DateTime.h"
#include "base/Numbers.h"
#include "xml/XmlDocument.h"

namespace {

constexpr int kSheetRows = 1048576;
constexpr int kSheetColumns = 16384;

[[noreturn]] void Fail(const String& why) {
    throw EReportError("工作簿无法读取：" + why);
}

// The archive, read in place from the caller's bytes.
class Archive {
  public:
    // The 0 passed to libzip leaves the bytes with the caller, so they must outlive the Archive.
    explicit Archive(std::string_view bytes) {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
        if (source) zip_ = zip_open_from_source(source, ZIP_RDONLY, &error);
        if (!zip_) {
            // The message is copied before zip_error_fini releases it. A failed open does not take
            // over the source, so it is freed here; after a successful open it belongs to zip_.
            // The destructor does not run when the constructor throws.
            const String why = zip_error_strerror(&error);
            if (source) zip_source_free(source);
            zip_error_fini(&error);
            Fail("不是有效的xlsx文件（" + why + "）");
        }
        zip_error_fini(&error);
    }
    // Closes without writing anything back, which suits an archive opened read-only.
    ~Archive() { zip_discard(zip_); }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    // The part's bytes; nothing when the archive has no such part.
    std::optional<String> Part(const String& name, std::size_t limit) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat(zip_, name.c_str(), 0, &st) != 0) return std::nullopt;
        // Checked before the buffer is allocated, so a small archive that unpacks to something
        // huge is refused before it costs memory.
        if (!(st.valid & ZIP_STAT_SIZE) || st.size > limit)
            Fail(name + "太大（上限" + IntToStr(static_cast<std::int64_t>(limit >> 20)) + " MB）");
        zip_file_t* file = zip_fopen_index(zip_, st.index, 0);
        if (!file) Fail(name + "无法解压（" + zip_strerror(zip_) + "）");
        String out(static_cast<std::size_t>(st.size), '\0');
        std::size_t got = 0;
        // zip_fread may deliver less than was asked for, so it is called until the stated size is
        // reached. A 0 before that means the data ended early and counts as an error, like a
        // negative result.
        while (got < out.size()) {
            const zip_int64_t n = zip_fread(file, out.data() + got, out.size() - got);
            if (n <= 0) {
                const String why = n < 0 ? String(zip_file_strerror(file)) : String("数据不完整");
                zip_fclose(file);
                Fail(name + "无法解压（" + why + "）");
            }
            got += static_cast<std::size_t>(n);
        }
        zip_fclose(file);
        return out;
    }

  private:
    zip_t* zip_ = nullptr;
};

XmlDocument LoadPart(const String& name, const String& text) {
    XmlDocument doc;
    if (!doc.LoadXml(text)) Fail(name + "不是有效的XML（" + doc.ParseError() + "）");
    return doc;
}

// Element and attribute names without their namespace prefix, as writers differ in those.
std::string_view LocalName(std::string_view name) {
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Gives a null node when there is no such child. pugixml treats a null node as one without
// children or attributes, so calls can be nested without a check between them.
pugi::xml_node Child(pugi::xml_node node, std::string_view local) {
    for (pugi::xml_node c : node.children())
        if (c.type() == pugi::node_element && LocalName(c.name()) == local) return c;
    return {};
}

// Looks at direct children only, which is why a <t> inside a phonetic <rPh> is not picked up.
void AppendT(pugi::xml_node node, String& out) {
    for (pugi::xml_node c : node.children())
        if (c.type() == pugi::node_element && LocalName(c.name()) == "t") out += XmlElement(c).Text();
}

// The text of a string item: its <t>, or the <t> of its rich text runs joined; phonetic runs left out.
void AppendText(pugi::xml_node item, String& out) {
    AppendT(item, out);
    for (pugi::xml_node c : item.children())
        if (c.type() == pugi::node_element && LocalName(c.name()) == "r") AppendT(c, out);
}

// "xl/worksheets/sheet1.xml" for a target of a relationship of "xl/workbook.xml".
String PartOfTarget(std::string_view target) {
    // A leading slash makes the target absolute within the package: "/xl/worksheets/data.xml" just
    // loses the slash. Otherwise it is relative to xl/, so "strings.xml" becomes "xl/strings.xml".
    if (!target.empty() && target.front() == '/') return String(target.substr(1));
    return "xl/" + String(target);
}

// The defaults are the customary names. They stand when the workbook has no relationships part, or
// when that part does not name the one wanted.
struct Parts {
    String sheet = "xl/worksheets/sheet1.xml";
    String sharedStrings = "xl/sharedStrings.xml";
    String styles = "xl/styles.xml";
    bool date1904 = false;  // serial 0 is 1904-01-01 instead of the day before 1900-01-01
};

// The first sheet's part, the shared strings' and the styles' parts, as the workbook's relationships
// name them, and the workbook's date system.
Parts FindParts(Archive& zip, const TSheetLimits& limits) {
    Parts parts;
    std::optional<String> workbook = zip.Part("xl/workbook.xml", limits.PartBytes);
    if (!workbook) Fail("缺少xl/workbook.xml，这不是xlsx工作簿");
    XmlDocument wb = LoadPart("xl/workbook.xml", *workbook);
    const std::string_view date1904 = Child(wb.Root().Node(), "workbookPr").attribute("date1904").value();
    // XML allows both spellings of true. Without the attribute the value is empty, which means the
    // 1900 system.
    parts.date1904 = date1904 == "1" || date1904 == "true";
    pugi::xml_node first = Child(Child(wb.Root().Node(), "sheets"), "sheet");
    if (!first) Fail("工作簿里没有工作表");
    // The relationship id is the attribute with a prefix, as in r:id. Whatever the prefix is, the
    // colon is required, so a plain id attribute is not mistaken for it.
    String id;
    for (pugi::xml_attribute a : first.attributes())
        if (std::string_view(a.name()).find(':') != std::string_view::npos && LocalName(a.name()) == "id")
            id = a.value();
    std::optional<String> rels = zip.Part("xl/_rels/workbook.xml.rels", limits.PartBytes);
    if (!rels) return parts;
    XmlDocument doc = LoadPart("xl/_rels/workbook.xml.rels", *rels);
    for (pugi::xml_node r : doc.Root().Node().children()) {
        if (r.type() != pugi::node_element || LocalName(r.name()) != "Relationship") continue;
        const std::string_view type = r.attribute("Type").value();
        const std::string_view target = r.attribute("Target").value();
        // Without the empty test, a sheet that has no r:id would match a relationship that has no
        // Id.
        if (!id.empty() && r.attribute("Id").value() == id) parts.sheet = PartOfTarget(target);
        // Only the end of the type is compared, since the Strict and Transitional variants of the
        // format put different namespaces before it.
        if (type.ends_with("/sharedStrings")) parts.sharedStrings = PartOfTarget(target);
        if (type.ends_with("/styles")) parts.styles = PartOfTarget(target);
    }
    return parts;
}

// What a cell's number format makes of its number.
enum class Shown { Number, Date, Time, DateTime };

Shown Showing(bool date, bool time) {
    return date && time ? Shown::DateTime : date ? Shown::Date : time ? Shown::Time : Shown::Number;
}

// The built-in formats: 14-22 and 45, 47 everywhere, 27-36 and 50-58 the dates and times of Chinese
// (and other East Asian) spreadsheets. 46 ("[h]:mm:ss") is a duration, no time of day.
Shown BuiltInFormat(int id) {
    if ((id >= 14 && id <= 17) || (id >= 27 && id <= 31) || id == 36 || (id >= 50 && id <= 54) || id == 57 ||
        id == 58)
        return Shown::Date;
    if ((id >= 18 && id <= 21) || (id >= 32 && id <= 35) || id == 45 || id == 47 || id == 55 || id == 56)
        return Shown::Time;
    return id == 22 ? Shown::DateTime : Shown::Number;
}

// A custom format code by its date and time codes (y, m, d, h, s; m is minutes beside h or s),
// outside quoted text, escaped and padding characters and [...] parts; its first section decides, the
// one for positive numbers. Elapsed time ("[h]:mm") is a duration and stays a number.
Shown CustomFormat(std::string_view code) {
    // An m cannot be judged when it is met, as it may be a month or minutes, so it is noted in
    // month and settled after the scan.
    bool date = false, time = false, month = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == ';') break;
        if (c == '"') {
            // Jumps to the closing quote, so the d and y in "day" 0 do not make a date. An
            // unclosed quote ends the scan with what was found so far.
            i = code.find('"', i + 1);
            if (i == std::string_view::npos) break;
        } else if (c == '\\' || c == '_' || c == '*') {
            // The next character is literal or padding: the d in \d is no day.
            ++i;
        } else if (c == '[') {
            const std::size_t end = code.find(']', i);
            if (end == std::string_view::npos) break;
            const std::string_view inner = code.substr(i + 1, end - i - 1);
            // One letter repeated, as in [h] or [mm], is elapsed time. Others such as [Red] or
            // [$-804] are colours, conditions or locales and are skipped.
            if (!inner.empty() && inner.find_first_not_of(inner[0]) == std::string_view::npos &&
                std::string_view("hHmMsS").find(inner[0]) != std::string_view::npos)
                return Shown::Number;
            i = end;
        } else {
            switch (std::tolower(static_cast<unsigned char>(c))) {
                case 'y':
                case 'd':
                    date = true;
                    break;
                case 'h':
                case 's':
                    time = true;
                    break;
                case 'm':
                    month = true;
                    break;
                default:
                    break;
            }
        }
    }
    // m is a month unless h or s occurs: "h:mm" gives Time and "mmm-yy" Date. In "yyyy-mm-dd
    // hh:mm" the y and d already make it a date, so the result is DateTime. The M of AM/PM does no
    // harm, as it stands with an h.
    return Showing(date || (month && !time), time);
}

// What each cell style (the cell's s, an index of cellXfs) makes of a number.
std::vector<Shown> CellStyles(Archive& zip, const String& name, const TSheetLimits& limits) {
    std::vector<Shown> out;
    std::optional<String> text = zip.Part(name, limits.PartBytes);
    // With no styles every style index is out of range later, and numbers keep their stored text.
    if (!text) return out;
    XmlDocument doc = LoadPart(name, *text);
    // Read before cellXfs, whose entries refer to these ids. A custom code wins over the built-in
    // meaning: id 14 redefined as "0.0" is a number.
    std::map<int, Shown> custom;
    for (pugi::xml_node f : Child(doc.Root().Node(), "numFmts").children()) {
        int id = 0;
        if (f.type() == pugi::node_element && LocalName(f.name()) == "numFmt" &&
            TryStrToInt(f.attribute("numFmtId").value(), id))
            custom[id] = CustomFormat(f.attribute("formatCode").value());
    }
    for (pugi::xml_node xf : Child(doc.Root().Node(), "cellXfs").children()) {
        if (xf.type() != pugi::node_element || LocalName(xf.name()) != "xf") continue;
        int id = 0;
        // An unreadable id counts as 0, the general format. The entry is still added, because
        // cells name styles by position and a gap would shift those that follow.
        if (!TryStrToInt(xf.attribute("numFmtId").value(), id)) id = 0;
        auto it = custom.find(id);
        out.push_back(it != custom.end() ? it->second : BuiltInFormat(id));
    }
    return out;
}

// A number shown as a date or time, in the texts the screens show: yyyy-mm-dd, hh:nn:ss or
// both, to the second. Nothing when it is no date: not a number, negative,
// in the 1900 system below day 1 or day 60 (a 29 February that never was), or beyond 9999.
std::optional<String> DateText(const String& stored, Shown shown, bool date1904) {
    double serial = 0;
    // The bound of 3e6 keeps the multiplication below well within long long; the exact end of the
    // year 9999 is tested further down.
    if (!TryStrToFloat(stored, serial) || !std::isfinite(serial) || serial < 0 || serial > 3e6)
        return std::nullopt;
    // The whole serial is rounded, not just its fraction, so that a carry reaches the day:
    // 45657.999999999 becomes midnight of day 45658 and not 24:00:00 of the day before.
    const long long seconds = std::llround(serial * 86400);
    long long day = seconds / 86400;
    const TDateTime ofDay(static_cast<double>(seconds % 86400) / 86400);
    // Returned before the day is checked, because a pure time such as 0.75 has day 0 and still
    // means 18:00:00.
    if (shown == Shown::Time) return FormatDateTime("hh:nn:ss", ofDay);
    if (!date1904 && (day < 1 || day == 60)) return std::nullopt;
    // Converts to TDateTime days, which count from 1899-12-30. In the 1904 system serial 0 becomes
    // 1462, which is 1904-01-01. In the 1900 system serial 59 becomes 60, 1900-02-28, while 61 is
    // already 1900-03-01, since the serials count a day 60 that did not exist.
    day += date1904 ? 1462 : day < 60 ? 1 : 0;
    if (day > static_cast<long long>(EncodeDate(9999, 12, 31).Value)) return std::nullopt;
    const TDateTime date(static_cast<double>(day));
    if (shown == Shown::Date) return FormatDateTime("yyyy-mm-dd", date);
    return FormatDateTime("yyyy-mm-dd", date) + " " + FormatDateTime("hh:nn:ss", ofDay);
}

struct CellFormats {
    std::vector<Shown> styles;
    bool date1904 = false;
};

std::vector<String> SharedStrings(Archive& zip, const String& name, const TSheetLimits& limits) {
    std::vector<String> out;
    std::optional<String> text = zip.Part(name, limits.PartBytes);
    if (!text) return out;
    XmlDocument doc = LoadPart(name, *text);
    for (pugi::xml_node si : doc.Root().Node().children()) {
        // Each <si> takes a slot even when its text is empty, as cells refer to strings by
        // position.
        if (si.type() != pugi::node_element || LocalName(si.name()) != "si") continue;
        String s;
        AppendText(si, s);
        out.push_back(std::move(s));
    }
    return out;
}

// "B12" as column 2, row 12.
std::pair<int, int> CellPosition(std::string_view ref) {
    std::size_t i = 0;
    int column = 0, row = 0;
    // Letters are digits in base 26 with A as 1, so "AB" is 1 * 26 + 2 = 28. Stopping once the
    // limit is passed keeps a long run from overflowing int; the row below is handled the same
    // way.
    for (; i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z'; ++i) {
        column = column * 26 + (ref[i] - 'A' + 1);
        if (column > kSheetColumns) break;
    }
    const std::size_t digits = i;
    for (; i < ref.size() && ref[i] >= '0' && ref[i] <= '9'; ++i) {
        row = row * 10 + (ref[i] - '0');
        if (row > kSheetRows) break;
    }
    // Refuses a reference without letters ("1A"), without digits ("A"), with anything left over
    // ("A1x"), or out of range. A loop that stopped early has left its value above the limit and
    // is caught here too.
    if (digits == 0 || column > kSheetColumns || i == digits || i != ref.size() || row < 1 ||
        row > kSheetRows)
        Fail("单元格位置“" + String(ref) + "”无效");
    return {column, row};
}

// where names the cell in a message.
String CellText(pugi::xml_node c, const std::vector<String>& shared, const CellFormats& formats,
                const std::function<String()>& where) {
    // The type says where the text is: in <is> for inlineStr, behind an index for s, and in <v>
    // itself for the rest. So booleans come out as 1 or 0, and errors as their code, such as #N/A.
    const std::string_view type = c.attribute("t").value();
    if (type == "inlineStr") {
        String s;
        AppendText(Child(c, "is"), s);
        return s;
    }
    pugi::xml_node v = Child(c, "v");
    String value = v ? XmlElement(v).Text() : String();
    if (type == "s") {
        // A cell without <v> is empty, whereas an index that leads nowhere is an error, as its
        // text cannot be known.
        if (!v) return {};
        std::int64_t index = -1;
        if (!TryStrToInt64(value, index) || index < 0 || static_cast<std::size_t>(index) >= shared.size())
            Fail("单元格" + where() + "引用的共享字符串“" + value + "”不存在");
        return shared[static_cast<std::size_t>(index)];
    }
    int style = 0;
    // Only numeric cells can be dates: a formula's text result (t="str") stays as it is even in a
    // date format. An unreadable or unknown style also leaves the stored text.
    if ((type.empty() || type == "n") && !value.empty() && TryStrToInt(c.attribute("s").value(), style) &&
        style >= 0 && static_cast<std::size_t>(style) < formats.styles.size()) {
        const Shown shown = formats.styles[static_cast<std::size_t>(style)];
        // When DateText gives nothing, as for 60 or -1, the stored number is returned instead of
        // being lost.
        if (shown != Shown::Number)
            if (std::optional<String> date = DateText(value, shown, formats.date1904)) return *date;
    }
    return value;
}

}  // namespace

// Looks at the signature of the first entry only, so it tells a workbook from plain text such as
// CSV, but not from other zip files. Input shorter than four bytes gives false.
bool IsZipArchive(std::string_view bytes) {
    return bytes.starts_with(std::string_view("PK\x03\x04", 4));
}

// Rows come back in ascending order with their sheet numbers, and those without a value are left
// out. Cells run from column A to the last value, with empty strings in the gaps: values in A1 and
// C1 give three cells.
std::vector<TSheetRow> ReadFirstSheet(std::string_view xlsx, const TSheetLimits& limits) {
    Archive zip(xlsx);
    const Parts parts = FindParts(zip, limits);
    const std::vector<String> shared = SharedStrings(zip, parts.sharedStrings, limits);
    const CellFormats formats{CellStyles(zip, parts.styles, limits), parts.date1904};
    std::optional<String> text = zip.Part(parts.sheet, limits.PartBytes);
    if (!text) Fail("缺少第一个工作表" + parts.sheet);
    XmlDocument doc = LoadPart(parts.sheet, *text);
    std::vector<TSheetRow> out;
    int lastRow = 0;
    for (pugi::xml_node row : Child(doc.Root().Node(), "sheetData").children()) {
        if (row.type() != pugi::node_element || LocalName(row.name()) != "row") continue;
        // A row without r follows the one before it: after row 4 comes 5.
        int number = lastRow + 1;
        if (pugi::xml_attribute r = row.attribute("r")) {
            if (!TryStrToInt(r.value(), number) || number < 1 || number > kSheetRows)
                Fail("行号“" + String(r.value()) + "”无效");
        }
        // Numbers must rise strictly, so a repeated row is refused as well. lastRow also moves on
        // for empty rows, which keeps the implied numbering right.
        if (number <= lastRow) Fail("第" + IntToStr(number) + "行出现在第" + IntToStr(lastRow) + "行之后");
        lastRow = number;
        TSheetRow line{number, {}};
        int lastColumn = 0;
        for (pugi::xml_node c : row.children()) {
            if (c.type() != pugi::node_element || LocalName(c.name()) != "c") continue;
            int column = lastColumn + 1;
            const pugi::xml_attribute r = c.attribute("r");
            if (r) {
                auto [col, at] = CellPosition(r.value());
                if (at != number) Fail("单元格" + String(r.value()) + "不在第" + IntToStr(number) + "行");
                column = col;
            }
            // Builds the cell's name only when a message needs it. It holds references to this
            // iteration's variables and must not be kept beyond it.
            const std::function<String()> where = [&] {
                return r ? String(r.value()) : IntToStr(number) + "行" + IntToStr(column) + "列";
            };
            if (column <= lastColumn) Fail("单元格" + where() + "的位置重复或倒序");
            lastColumn = column;
            String value = CellText(c, shared, formats, where);
            // Comes before the column limit, so formatted but empty cells far to the right neither
            // fail nor lengthen the row.
            if (value.empty()) continue;
            if (column > limits.Columns)
                Fail("单元格" + where() + "超出了第" + IntToStr(limits.Columns) + "列");
            // Columns rise strictly, so this always grows the row: skipped columns become empty
            // strings and back() is the current cell.
            line.Cells.resize(static_cast<std::size_t>(column));
            line.Cells.back() = std::move(value);
        }
        if (!line.Cells.empty()) out.push_back(std::move(line));
    }
    return out;
}
