/*
 * Checks TIniFile against real files, each test working in its own temporary directory that is
 * created before it and removed after. A test puts raw bytes on disk, works through TIniFile, then
 * compares either the values read or the whole file byte for byte. The byte comparisons matter
 * because an edit must leave foreign lines, line endings and the byte order mark alone. One sample
 * text with awkward lines serves the reading, writing and erasing tests.
 */
#include "base/IniFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;

namespace {

class IniFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the six X in place, so the template has to be a writable string and its
        // final text becomes the directory. The settings file itself does not exist until a test
        // calls Put.
        String tmpl = (fs::temp_directory_path() / "kxini.XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        path_ = (dir_ / "host.ini").string();
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Binary mode keeps \r\n and the byte order mark as given. The temporary stream closes at the
    // end of the statement, so the text is on disk before the next read, and a second Put replaces
    // the first.
    void Put(const String& text) const { std::ofstream(path_, std::ios::binary) << text; }
    String Get() const {
        std::ifstream in(path_, std::ios::binary);
        return String((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // The order of directory_iterator is unspecified, so sort the names before comparing more than
    // one.
    std::vector<String> DirEntries() const {
        std::vector<String> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        return names;
    }

    fs::path dir_;
    String path_;
};

// Holds the cases that are easy to break: a byte order mark, a key before the first section, a
// comment containing '=', a repeated key, an empty value, blanks inside a header and a section
// that appears twice.
const char* const kSample =
    "\xEF\xBB\xBF"
    "orphan=1\r\n"
    "; a comment=with equals\r\n"
    "[SysInfo]\r\n"
    "  AccountDateStep  =  3  \r\n"
    "Name = 基金 A \r\n"
    "Ratio=0.25\r\n"
    "Word=abc\r\n"
    "Empty=\r\n"
    "accountdatestep=9\r\n"
    "\r\n"
    "[ LastSelect ]\r\n"
    "iCount=2\r\n"
    "[sysinfo]\r\n"
    "Late=1\r\n";

}  // namespace

TEST_F(IniFileTest, ReadsNamesWithoutCaseAndValuesTrimmed) {
    Put(kSample);
    const TIniFile ini(path_);
    EXPECT_EQ(ini.ReadInteger("SYSINFO", "accountDateStep", 0), 3);  // the first key counts
    EXPECT_EQ(ini.ReadString("sysinfo", "name", ""), "基金 A");
    EXPECT_EQ(ini.ReadString("SysInfo", "Empty", "def"), "");
    EXPECT_EQ(ini.ReadString("SysInfo", "Missing", "def"), "def");
    EXPECT_EQ(ini.ReadString("SysInfo", "Late", "def"), "def");  // in the second [sysinfo]
    EXPECT_EQ(ini.ReadString("SysInfo", "; a comment", "def"), "def");
    EXPECT_EQ(ini.ReadString("", "orphan", "def"), "def");
    EXPECT_EQ(ini.ReadInteger("lastselect", "iCount", 0), 2);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("SysInfo", "Ratio", 1), 0.25);
    EXPECT_TRUE(ini.SectionExists("LASTSELECT"));
    EXPECT_FALSE(ini.SectionExists("Other"));
    EXPECT_TRUE(ini.ValueExists("SysInfo", "EMPTY"));
    EXPECT_FALSE(ini.ValueExists("LastSelect", "Name"));

    TStringList keys;
    // The old entry must be gone afterwards: ReadSection replaces the list and does not append to
    // it.
    keys.Add("stale");
    ini.ReadSection("SysInfo", keys);
    // The repeated accountdatestep is listed once, in its first spelling, and Late from the second
    // [sysinfo] is left out.
    EXPECT_EQ(keys.Items(), (std::vector<String>{"AccountDateStep", "Name", "Ratio", "Word", "Empty"}));
    TStringList sections;
    ini.ReadSections(sections);
    EXPECT_EQ(sections.Items(), (std::vector<String>{"SysInfo", "LastSelect"}));
}

TEST_F(IniFileTest, NumbersThatDoNotParseGiveTheDefault) {
    Put("[s]\nint=12\nneg= -7 \nfloat=1.5\nword=abc\nempty=\nbig=99999999999\nhex=0x10\nbool=true\n");
    const TIniFile ini(path_);
    struct Case {
        const char* key;
        int integer;
        double number;
        bool flag;
    };
    // ReadBool goes by the integer reading: -7 is true, while 1.5 and the text true do not parse
    // as integers and give the default. 99999999999 is too large for an int but fits a double.
    const Case cases[] = {
        {"int", 12, 12, true},   {"neg", -7, -7, true},    {"float", -1, 1.5, false},
        {"word", -1, -1, false}, {"empty", -1, -1, false}, {"big", -1, 99999999999.0, false},
        {"hex", -1, -1, false},  {"bool", -1, -1, false},  {"absent", -1, -1, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ini.ReadInteger("s", c.key, -1), c.integer) << c.key;
        EXPECT_DOUBLE_EQ(ini.ReadFloat("s", c.key, -1), c.number) << c.key;
        EXPECT_EQ(ini.ReadBool("s", c.key, false), c.flag) << c.key;
    }
    EXPECT_TRUE(ini.ReadBool("s", "word", true));
    // The file changes under an existing object, and the next read must see the new text, so
    // values may not be cached from construction.
    Put("[s]\nzero=0\n");
    EXPECT_FALSE(ini.ReadBool("s", "zero", true));
}

TEST_F(IniFileTest, AMissingFileIsNeverCreatedUnlessAsked) {
    TIniFile ini(path_);
    EXPECT_FALSE(TIniFile::FileExists(path_));
    EXPECT_EQ(ini.ReadInteger("LastSelect", "iCount", 5), 5);
    EXPECT_FALSE(ini.WriteInteger("LastSelect", "iCount", 1));
    EXPECT_FALSE(ini.EraseSection("LastSelect"));
    EXPECT_FALSE(ini.DeleteKey("LastSelect", "iCount"));
    EXPECT_TRUE(DirEntries().empty());

    TIniFile creating(path_, true);
    // Erasing from an absent file succeeds here because there is nothing to remove, and it still
    // must not create the file.
    EXPECT_TRUE(creating.EraseSection("LastSelect"));
    EXPECT_FALSE(TIniFile::FileExists(path_));
    EXPECT_TRUE(creating.WriteInteger("LastSelect", "iCount", 1));
    EXPECT_EQ(Get(), "[LastSelect]\niCount=1\n");
    EXPECT_TRUE(ini.WriteString("LastSelect", "FieldName1", "vc_name"));  // exists now

    // Permission to create covers the file, not its missing parent directory.
    TIniFile nowhere((dir_ / "no" / "such.ini").string(), true);
    EXPECT_FALSE(nowhere.WriteString("s", "k", "v"));
    EXPECT_FALSE(TIniFile::FileExists(dir_.string()));  // a directory is not a settings file
}

TEST_F(IniFileTest, WritesKeepEveryOtherLineAsItWas) {
    Put(kSample);
    TIniFile ini(path_);
    // The first matching line is rewritten as AccountDateStep=4: the key keeps its spelling in the
    // file, while the indent and the blanks around the value go. The later accountdatestep=9
    // stays.
    ASSERT_TRUE(ini.WriteString("sysinfo", "ACCOUNTDATESTEP", " 4 "));
    // A new key goes after the last line of its section, here between iCount=2 and [sysinfo]. A
    // new section goes to the end of the file, with \r\n like the rest.
    ASSERT_TRUE(ini.WriteString("LastSelect", "FieldName1", "l_id"));
    ASSERT_TRUE(ini.WriteFloat("New", "Rate", 0.5));
    ASSERT_TRUE(ini.WriteBool("New", "Flag", true));
    const String expected =
        "\xEF\xBB\xBF"
        "orphan=1\r\n"
        "; a comment=with equals\r\n"
        "[SysInfo]\r\n"
        "AccountDateStep=4\r\n"
        "Name = 基金 A \r\n"
        "Ratio=0.25\r\n"
        "Word=abc\r\n"
        "Empty=\r\n"
        "accountdatestep=9\r\n"
        "\r\n"
        "[ LastSelect ]\r\n"
        "iCount=2\r\n"
        "FieldName1=l_id\r\n"
        "[sysinfo]\r\n"
        "Late=1\r\n"
        "[New]\r\n"
        "Rate=0.5\r\n"
        "Flag=1\r\n";
    EXPECT_EQ(Get(), expected);
    EXPECT_EQ(ini.ReadInteger("SysInfo", "AccountDateStep", 0), 4);
}

TEST_F(IniFileTest, EraseAndDeleteRemoveEveryOccurrence) {
    Put(kSample);
    TIniFile ini(path_);
    // Both lines, 3 and 9, must go, or the second would become the first match and the key would
    // seem to live on.
    ASSERT_TRUE(ini.DeleteKey("SysInfo", "accountDATEstep"));
    EXPECT_FALSE(ini.ValueExists("SysInfo", "AccountDateStep"));
    EXPECT_EQ(ini.ReadString("SysInfo", "Name", ""), "基金 A");
    ASSERT_TRUE(ini.EraseSection("SYSINFO"));
    EXPECT_FALSE(ini.SectionExists("SysInfo"));
    // Both [SysInfo] blocks are gone, along with the blank line that closed the first one.
    EXPECT_EQ(Get(),
              "\xEF\xBB\xBF"
              "orphan=1\r\n; a comment=with equals\r\n[ LastSelect ]\r\niCount=2\r\n");
    // A removal that finds nothing reports success without rewriting the file, which the unchanged
    // modification time shows.
    const auto before = fs::last_write_time(path_);
    EXPECT_TRUE(ini.EraseSection("SysInfo"));
    EXPECT_TRUE(ini.DeleteKey("LastSelect", "nothing"));
    EXPECT_EQ(fs::last_write_time(path_), before);
}

TEST_F(IniFileTest, RefusesWhatWouldNotReadBack) {
    Put("[s]\nk=v\n");
    TIniFile ini(path_);
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    };
    // Each row would come back as something else: a line break splits the line, ']' ends the
    // header early, '=' ends the key, and a leading ';' or '[' turns the key into a comment or a
    // header.
    const Case cases[] = {
        {"", "k", "v"},    {"  ", "k", "v"}, {"a]b", "k", "v"}, {"a\nb", "k", "v"}, {"s", "", "v"},
        {"s", "a=b", "v"}, {"s", ";k", "v"}, {"s", "[k", "v"},  {"s", "k\rx", "v"}, {"s", "k", "a\r\nb"},
    };
    for (const auto& c : cases) EXPECT_FALSE(ini.WriteString(c.section, c.key, c.value)) << c.key;
    EXPECT_EQ(Get(), "[s]\nk=v\n");
    // Outer blanks are no reason to refuse; they are trimmed before writing.
    EXPECT_TRUE(ini.WriteString(" s ", " k2 ", "v2"));
    EXPECT_EQ(ini.ReadString("s", "k2", ""), "v2");
}

TEST_F(IniFileTest, WritesReplaceTheFileWholeAndKeepItsMode) {
    Put("[s]\nk=v\n");
    ASSERT_EQ(::chmod(path_.c_str(), 0640), 0);
    const String link = (dir_ / "link.ini").string();
    fs::create_symlink(path_, link);
    // Writing goes through the link, and the target must change while the link stays a link.
    // Renaming a new file over the link's own path would turn it into a regular file.
    TIniFile ini(link);
    ASSERT_TRUE(ini.WriteInteger("s", "n", 7));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Get(), "[s]\nk=v\nn=7\n");
    EXPECT_EQ(fs::status(path_).permissions(), fs::perms(0640));
    auto entries = DirEntries();
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<String>{"host.ini", "link.ini"}));  // no temporary file left over
}
