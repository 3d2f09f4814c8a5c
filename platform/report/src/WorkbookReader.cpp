#include "report/WorkbookReader.h"

#include <zip.h>

#include <functional>
#include <optional>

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
    explicit Archive(std::string_view bytes) {
        zip_error_t error;
        zip_error_init(&error);
        zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
        if (source) zip_ = zip_open_from_source(source, ZIP_RDONLY, &error);
        if (!zip_) {
            const String why = zip_error_strerror(&error);
            if (source) zip_source_free(source);
            zip_error_fini(&error);
            Fail("不是有效的xlsx文件（" + why + "）");
        }
        zip_error_fini(&error);
    }
    ~Archive() { zip_discard(zip_); }
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    // The part's bytes; nothing when the archive has no such part.
    std::optional<String> Part(const String& name, std::size_t limit) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat(zip_, name.c_str(), 0, &st) != 0) return std::nullopt;
        if (!(st.valid & ZIP_STAT_SIZE) || st.size > limit)
            Fail(name + "太大（上限" + IntToStr(static_cast<std::int64_t>(limit >> 20)) + " MB）");
        zip_file_t* file = zip_fopen_index(zip_, st.index, 0);
        if (!file) Fail(name + "无法解压（" + zip_strerror(zip_) + "）");
        String out(static_cast<std::size_t>(st.size), '\0');
        std::size_t got = 0;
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

pugi::xml_node Child(pugi::xml_node node, std::string_view local) {
    for (pugi::xml_node c : node.children())
        if (c.type() == pugi::node_element && LocalName(c.name()) == local) return c;
    return {};
}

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
    if (!target.empty() && target.front() == '/') return String(target.substr(1));
    return "xl/" + String(target);
}

struct Parts {
    String sheet = "xl/worksheets/sheet1.xml";
    String sharedStrings = "xl/sharedStrings.xml";
};

// The first sheet's part and the shared strings' part, as the workbook's relationships name them.
Parts FindParts(Archive& zip, const TSheetLimits& limits) {
    Parts parts;
    std::optional<String> workbook = zip.Part("xl/workbook.xml", limits.PartBytes);
    if (!workbook) Fail("缺少xl/workbook.xml，这不是xlsx工作簿");
    XmlDocument wb = LoadPart("xl/workbook.xml", *workbook);
    pugi::xml_node first = Child(Child(wb.Root().Node(), "sheets"), "sheet");
    if (!first) Fail("工作簿里没有工作表");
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
        if (!id.empty() && r.attribute("Id").value() == id) parts.sheet = PartOfTarget(target);
        if (type.ends_with("/sharedStrings")) parts.sharedStrings = PartOfTarget(target);
    }
    return parts;
}

std::vector<String> SharedStrings(Archive& zip, const String& name, const TSheetLimits& limits) {
    std::vector<String> out;
    std::optional<String> text = zip.Part(name, limits.PartBytes);
    if (!text) return out;
    XmlDocument doc = LoadPart(name, *text);
    for (pugi::xml_node si : doc.Root().Node().children()) {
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
    for (; i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z'; ++i) {
        column = column * 26 + (ref[i] - 'A' + 1);
        if (column > kSheetColumns) break;
    }
    const std::size_t digits = i;
    for (; i < ref.size() && ref[i] >= '0' && ref[i] <= '9'; ++i) {
        row = row * 10 + (ref[i] - '0');
        if (row > kSheetRows) break;
    }
    if (digits == 0 || column > kSheetColumns || i == digits || i != ref.size() || row < 1 ||
        row > kSheetRows)
        Fail("单元格位置“" + String(ref) + "”无效");
    return {column, row};
}

// where names the cell in a message.
String CellText(pugi::xml_node c, const std::vector<String>& shared, const std::function<String()>& where) {
    const std::string_view type = c.attribute("t").value();
    if (type == "inlineStr") {
        String s;
        AppendText(Child(c, "is"), s);
        return s;
    }
    pugi::xml_node v = Child(c, "v");
    String value = v ? XmlElement(v).Text() : String();
    if (type == "s") {
        if (!v) return {};
        std::int64_t index = -1;
        if (!TryStrToInt64(value, index) || index < 0 || static_cast<std::size_t>(index) >= shared.size())
            Fail("单元格" + where() + "引用的共享字符串“" + value + "”不存在");
        return shared[static_cast<std::size_t>(index)];
    }
    return value;
}

}  // namespace

bool IsZipArchive(std::string_view bytes) {
    return bytes.starts_with(std::string_view("PK\x03\x04", 4));
}

std::vector<TSheetRow> ReadFirstSheet(std::string_view xlsx, const TSheetLimits& limits) {
    Archive zip(xlsx);
    const Parts parts = FindParts(zip, limits);
    const std::vector<String> shared = SharedStrings(zip, parts.sharedStrings, limits);
    std::optional<String> text = zip.Part(parts.sheet, limits.PartBytes);
    if (!text) Fail("缺少第一个工作表" + parts.sheet);
    XmlDocument doc = LoadPart(parts.sheet, *text);
    std::vector<TSheetRow> out;
    int lastRow = 0;
    for (pugi::xml_node row : Child(doc.Root().Node(), "sheetData").children()) {
        if (row.type() != pugi::node_element || LocalName(row.name()) != "row") continue;
        int number = lastRow + 1;
        if (pugi::xml_attribute r = row.attribute("r")) {
            if (!TryStrToInt(r.value(), number) || number < 1 || number > kSheetRows)
                Fail("行号“" + String(r.value()) + "”无效");
        }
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
            const std::function<String()> where = [&] {
                return r ? String(r.value()) : IntToStr(number) + "行" + IntToStr(column) + "列";
            };
            if (column <= lastColumn) Fail("单元格" + where() + "的位置重复或倒序");
            lastColumn = column;
            String value = CellText(c, shared, where);
            if (value.empty()) continue;
            if (column > limits.Columns)
                Fail("单元格" + where() + "超出了第" + IntToStr(limits.Columns) + "列");
            line.Cells.resize(static_cast<std::size_t>(column));
            line.Cells.back() = std::move(value);
        }
        if (!line.Cells.empty()) out.push_back(std::move(line));
    }
    return out;
}
