/*
 * Reads and edits INI files as a list of lines, so that comments, blank lines and unknown text
 * survive a write. Each read or write call that gets past its argument checks loads the file
 * afresh through Load, and the object itself keeps just the file name and a flag. Lookups go
 * through FindSection and FindKey, and edits change the line list and hand it to Save, which
 * replaces the file in one step. Nothing is cached, so changes made by other programs are seen on
 * the next call, but two writers at once can overwrite each other's edits.
 */
#include "base/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include "base/Numbers.h"
#include "base/StrUtils.h"

namespace {

constexpr char kBom[] = "\xEF\xBB\xBF";

// The raw text is what Save writes; name and value are trimmed copies for lookups. A change must
// therefore go through Classify so that the two agree.
struct Line {
    enum Kind { Other, Section, Key };
    String raw;
    Kind kind = Other;
    String name;  // section name or key
    String value;
};

struct Document {
    String bom;
    // Used for a new file or one without a line break; otherwise Load puts the file's own break
    // here.
    String eol = "\n";
    std::vector<Line> lines;
};

// Lines that are neither a header nor a key stay Other and are carried along unchanged: blanks,
// comments, a '[' without ']' and a line with nothing before '='.
Line Classify(String raw) {
    Line line;
    line.raw = std::move(raw);
    const String t = Trim(line.raw);
    if (t.empty() || t[0] == ';') return line;
    if (t[0] == '[') {
        const auto close = t.find(']');
        if (close != String::npos) {
            line.kind = Line::Section;
            // Text after the bracket is ignored but stays in raw: "[ Main ] x" names the section
            // Main.
            line.name = Trim(t.substr(1, close - 1));
        }
        return line;
    }
    // Splits at the first '=', so "path = a=b" gives the key path with the value a=b.
    const auto eq = t.find('=');
    if (eq == String::npos) return line;
    line.name = Trim(t.substr(0, eq));
    if (line.name.empty()) return line;
    line.kind = Line::Key;
    line.value = Trim(t.substr(eq + 1));
    return line;
}

// No value means the file could not be opened or read. An empty file is a document without lines,
// and WriteString relies on that difference.
std::optional<Document> Load(const String& fileName) {
    // Binary mode keeps the line breaks as they are, so their style can be detected and written
    // back.
    std::ifstream in(fileName, std::ios::binary);
    if (!in) return std::nullopt;
    String text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    Document doc;
    if (text.compare(0, 3, kBom) == 0) {
        doc.bom = kBom;
        text.erase(0, 3);
    }
    bool eolSeen = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        doc.lines.push_back(Classify(text.substr(start, i - start)));
        // A CR followed by LF counts as one break; either one alone is a break too.
        const bool crlf = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
        // The first break decides for the whole file, so a file with mixed breaks comes out
        // uniform after a write.
        if (!eolSeen) {
            doc.eol = crlf ? "\r\n" : String(1, text[i]);
            eolSeen = true;
        }
        if (crlf) ++i;
        start = i + 1;
    }
    // A last line without a break is kept and gains one when saved. A file that ends in a break
    // yields no extra empty line.
    if (start < text.size()) doc.lines.push_back(Classify(text.substr(start)));
    return doc;
}

// [begin, end) of the lines of a section, its header excluded; begin is npos when it is absent.
struct Range {
    std::size_t header = String::npos;
    std::size_t begin = String::npos;
    std::size_t end = String::npos;
    bool found() const { return header != String::npos; }
};

// The section ends at the next header, whatever its name, or at the end of the document. If a name
// occurs twice, the first block at or after from is returned, and callers that need later blocks
// search again.
Range FindSection(const Document& doc, const String& section, std::size_t from = 0) {
    const String name = Trim(section);
    Range r;
    for (std::size_t i = from; i < doc.lines.size(); ++i) {
        const Line& l = doc.lines[i];
        if (l.kind != Line::Section) continue;
        if (r.found()) {
            r.end = i;
            return r;
        }
        if (SameText(l.name, name)) {
            r.header = i;
            r.begin = i + 1;
        }
    }
    if (r.found()) r.end = doc.lines.size();
    return r;
}

// Looks in the first block of that name and takes the first matching key. The pointer leads into
// doc, so it is good only while doc lives and its lines are not changed.
const Line* FindKey(const Document& doc, const String& section, const String& key) {
    const Range r = FindSection(doc, section);
    if (!r.found()) return nullptr;
    const String name = Trim(key);
    for (std::size_t i = r.begin; i < r.end; ++i)
        if (doc.lines[i].kind == Line::Key && SameText(doc.lines[i].name, name)) return &doc.lines[i];
    return nullptr;
}

bool HasLineBreak(const String& s) {
    return s.find_first_of("\r\n") != String::npos;
}

// Names are trimmed like the names read from the file; one that would not read back is refused.
bool StorableSection(const String& section) {
    // A ']' would end the name early on reading, and a line break would split the header in two.
    return !section.empty() && section.find(']') == String::npos && !HasLineBreak(section);
}

bool StorableKey(const String& key) {
    // The key "a=b" with the value c would read back as key a with the value b=c. A leading ';' or
    // '[' would turn the line into a comment or a header. The test for empty comes first because
    // key[0] is read after it.
    return !key.empty() && key.find('=') == String::npos && key[0] != ';' && key[0] != '[' &&
           !HasLineBreak(key);
}

// The file the name leads to, so that a write through a symbolic link replaces the file, not the link.
String ResolvedPath(const String& fileName) {
    char buf[PATH_MAX];
    // realpath fails for a file that does not exist yet; then the name is used as given.
    return realpath(fileName.c_str(), buf) ? String(buf) : fileName;
}

bool WriteAll(int fd, const String& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        // write may take fewer bytes than asked, so the loop goes on from where it stopped.
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Writes a new file beside the old one and renames it over, so a reader sees either the old or the new
// contents, never a part.
bool Save(const String& fileName, const Document& doc) {
    String text = doc.bom;
    for (const auto& l : doc.lines) {
        text += l.raw;
        text += doc.eol;
    }
    const String target = ResolvedPath(fileName);
    struct stat st {};
    const bool existed = ::stat(target.c_str(), &st) == 0;
    // Made in the target's own directory, because rename cannot move a file across file systems.
    String tmp = target + ".XXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) return false;
    // Flushed before the rename, so that after a crash the name does not lead to contents that
    // were not yet on disk.
    bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
    // mkstemp creates the file with mode 0600, so the old file's mode is copied, or 0644 set for a
    // new one. The call stands before "&& ok" so that it runs even after a failed write; the same
    // order below makes sure the descriptor is closed.
    ok = ::fchmod(fd, existed ? (st.st_mode & 07777) : 0644) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::rename(tmp.c_str(), target.c_str()) == 0;
    // A failed save leaves the old file in place and removes the temporary one.
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

}  // namespace

TIniFile::TIniFile(String fileName, bool createIfMissing)
    : fileName_(std::move(fileName)), createIfMissing_(createIfMissing) {}

bool TIniFile::FileExists(const String& fileName) {
    struct stat st {};
    // Follows symbolic links and accepts regular files only, so a directory of that name does not
    // count.
    return ::stat(fileName.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

String TIniFile::ReadString(const String& section, const String& key, const String& def) const {
    const auto doc = Load(fileName_);
    if (!doc) return def;
    const Line* l = FindKey(*doc, section, key);
    // A key that is present with nothing after '=' returns its empty value, not the default.
    return l ? l->value : def;
}

int TIniFile::ReadInteger(const String& section, const String& key, int def) const {
    int v = 0;
    // A value that TryStrToInt refuses gives the default, without telling the caller that the text
    // was bad.
    return TryStrToInt(ReadString(section, key, ""), v) ? v : def;
}

double TIniFile::ReadFloat(const String& section, const String& key, double def) const {
    double v = 0;
    return TryStrToFloat(ReadString(section, key, ""), v) ? v : def;
}

bool TIniFile::ReadBool(const String& section, const String& key, bool def) const {
    // Any integer other than 0 is true, so 2 reads as true. The default travels as 1 or 0 through
    // ReadInteger.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool TIniFile::SectionExists(const String& section) const {
    const auto doc = Load(fileName_);
    return doc && FindSection(*doc, section).found();
}

bool TIniFile::ValueExists(const String& section, const String& key) const {
    const auto doc = Load(fileName_);
    return doc && FindKey(*doc, section, key) != nullptr;
}

void TIniFile::ReadSection(const String& section, TStringList& keys) const {
    // Gathered apart and assigned at the end, so keys is replaced as a whole and comes back empty
    // if the file or section is missing. Repeated names are listed once.
    TStringList found;
    if (const auto doc = Load(fileName_)) {
        const Range r = FindSection(*doc, section);
        if (r.found())
            for (std::size_t i = r.begin; i < r.end; ++i) {
                const Line& l = doc->lines[i];
                if (l.kind == Line::Key && found.IndexOf(l.name) < 0) found.Add(l.name);
            }
    }
    keys.Assign(found);
}

void TIniFile::ReadSections(TStringList& sections) const {
    TStringList found;
    if (const auto doc = Load(fileName_))
        for (const auto& l : doc->lines)
            if (l.kind == Line::Section && found.IndexOf(l.name) < 0) found.Add(l.name);
    sections.Assign(found);
}

bool TIniFile::WriteString(const String& sectionName, const String& keyName, const String& value) {
    const String section = Trim(sectionName);
    const String key = Trim(keyName);
    // Refused before the file is touched. A line break in the value would start a new line that
    // could read as another key or header.
    if (!StorableSection(section) || !StorableKey(key) || HasLineBreak(value)) return false;
    auto doc = Load(fileName_);
    if (!doc) {
        // Load also fails on a file that exists but cannot be read. Starting from an empty
        // document then would replace its contents, so a new one is made only when no regular file
        // is there.
        if (!createIfMissing_ || FileExists(fileName_)) return false;
        doc.emplace();
    }
    // Trimmed as on reading, so the comparison below sees equal values as equal.
    const String stored = Trim(value);
    const Range r = FindSection(*doc, section);
    if (!r.found()) {
        doc->lines.push_back(Classify("[" + section + "]"));
        doc->lines.push_back(Classify(key + "=" + stored));
        return Save(fileName_, *doc);
    }
    // Ends up just after the last key of the section. With the lines "[A]", "x=1", a blank and
    // "[B]", a new key goes to index 2, above the blank line that separates the sections.
    std::size_t insertAt = r.begin;
    for (std::size_t i = r.begin; i < r.end; ++i) {
        Line& l = doc->lines[i];
        if (l.kind != Line::Key) continue;
        if (SameText(l.name, key)) {
            // An unchanged value counts as success without rewriting the file.
            if (l.value == stored) return true;
            // Keep the spelling the file already has for the key.
            l = Classify(l.name + "=" + stored);
            return Save(fileName_, *doc);
        }
        insertAt = i + 1;
    }
    doc->lines.insert(doc->lines.begin() + static_cast<std::ptrdiff_t>(insertAt),
                      Classify(key + "=" + stored));
    return Save(fileName_, *doc);
}

bool TIniFile::WriteInteger(const String& section, const String& key, int value) {
    return WriteString(section, key, IntToStr(value));
}

bool TIniFile::WriteFloat(const String& section, const String& key, double value) {
    return WriteString(section, key, FloatToStr(value));
}

bool TIniFile::WriteBool(const String& section, const String& key, bool value) {
    // Written as 1 or 0, the form ReadBool takes back through ReadInteger.
    return WriteString(section, key, value ? "1" : "0");
}

bool TIniFile::EraseSection(const String& section) {
    auto doc = Load(fileName_);
    // With no file there is nothing to erase, which is success if this object may create files. A
    // file that exists but cannot be loaded is a failure.
    if (!doc) return createIfMissing_ && !FileExists(fileName_);
    bool removed = false;
    // Removes each block of that name, with the comments inside it. After the erase the next
    // header has moved to r.header, so the search resumes at that index.
    for (Range r = FindSection(*doc, section); r.found(); r = FindSection(*doc, section, r.header)) {
        doc->lines.erase(doc->lines.begin() + static_cast<std::ptrdiff_t>(r.header),
                         doc->lines.begin() + static_cast<std::ptrdiff_t>(r.end));
        removed = true;
    }
    return !removed || Save(fileName_, *doc);
}

bool TIniFile::DeleteKey(const String& section, const String& key) {
    auto doc = Load(fileName_);
    if (!doc) return createIfMissing_ && !FileExists(fileName_);
    const String name = Trim(key);
    bool removed = false;
    // Goes through repeated blocks and repeated keys as well. If just the first were removed, a
    // later duplicate would become the value that reads return.
    for (Range r = FindSection(*doc, section); r.found(); r = FindSection(*doc, section, r.end)) {
        // Walks backwards, so an erase shifts only lines already visited. Testing i before
        // lowering it also lets the loop stop at r.begin without the unsigned index wrapping.
        for (std::size_t i = r.end; i-- > r.begin;) {
            const Line& l = doc->lines[i];
            if (l.kind == Line::Key && SameText(l.name, name)) {
                doc->lines.erase(doc->lines.begin() + static_cast<std::ptrdiff_t>(i));
                // Keeps r.end on the following header, where the next search starts; left as it
                // was, it would skip that header.
                --r.end;
                removed = true;
            }
        }
    }
    // The file is rewritten only if a line was removed; a key that was not there counts as
    // success.
    return !removed || Save(fileName_, *doc);
}
