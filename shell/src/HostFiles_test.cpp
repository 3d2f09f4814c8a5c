/*
 * Checks where the settings and database files end up: in a fresh data folder, moved in from an
 * older place, or wherever the arguments or the settings file say. The fixture builds a scratch
 * tree, with build as the old place and home/data as the new one, and Prepare hands both to
 * PrepareHostFiles. The cases then compare the returned paths, the list of moves and the files on
 * disk. The last case works on environment variables instead and puts them back afterwards.
 */
#include "shell/HostFiles.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/Exceptions.h"

namespace {

namespace fs = std::filesystem;

class HostFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes running side by side apart. Cases in one process
        // share the name, so SetUp wipes it as well as TearDown.
        root = fs::temp_directory_path() / ("kx_hostfiles_" + std::to_string(getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "build");
        // Only named, not created: the cases check whether PrepareHostFiles makes it.
        data = root / "home" / "data";
    }
    void TearDown() override { fs::remove_all(root); }

    // The temporary stream closes at the end of the statement, so the text can be read back at
    // once. The parent folder must exist already.
    static void Write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }
    static std::string Read(const fs::path& p) {
        std::ostringstream s;
        s << std::ifstream(p).rdbuf();
        return s.str();
    }
    // An empty argument means "not given" and selects the default file.
    THostFiles Prepare(const String& settings = "", const String& database = "") {
        return PrepareHostFiles(data.string(), settings, database, (root / "build" / "kxhost.ini").string(),
                                (root / "build" / "kxhost.db").string());
    }

    fs::path root, data;
};

TEST_F(HostFilesTest, AFreshStartMakesAPrivateDataFolder) {
    THostFiles f = Prepare();
    EXPECT_EQ(f.Settings, (data / "kxhost.ini").string());
    EXPECT_EQ(f.Database, (data / "kxhost.db").string());
    EXPECT_TRUE(f.Moved.empty());
    ASSERT_TRUE(fs::is_directory(data));
    // The mask leaves out set-id and sticky bits, so just the nine access bits must equal 0700.
    EXPECT_EQ(fs::status(data).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(HostFilesTest, FilesLeftBesideTheProgramMoveOnTheFirstStartOnly) {
    Write(root / "build" / "kxhost.ini", "[SysInfo]\nAccountDateStep=3\n");
    Write(root / "build" / "kxhost.db", "db");
    Write(root / "build" / "kxhost.db-wal", "wal");
    THostFiles f = Prepare();
    // The ini, the -wal and the main database; the companions that don't exist are skipped and not
    // counted.
    EXPECT_EQ(f.Moved.size(), 3u);
    EXPECT_EQ(Read(data / "kxhost.ini"), "[SysInfo]\nAccountDateStep=3\n");
    EXPECT_EQ(Read(data / "kxhost.db"), "db");
    EXPECT_EQ(Read(data / "kxhost.db-wal"), "wal");
    EXPECT_FALSE(fs::exists(root / "build" / "kxhost.ini"));
    EXPECT_FALSE(fs::exists(root / "build" / "kxhost.db"));
    EXPECT_FALSE(fs::exists(root / "build" / "kxhost.db-wal"));

    // Later, a file at the old place (a build run afresh) is left alone: the data folder's wins.
    Write(root / "build" / "kxhost.db", "new build");
    f = Prepare();
    EXPECT_TRUE(f.Moved.empty());
    EXPECT_EQ(Read(data / "kxhost.db"), "db");
    EXPECT_EQ(Read(root / "build" / "kxhost.db"), "new build");
}

TEST_F(HostFilesTest, OverridesAndTheSettingsDatabasePathAreKept) {
    Write(root / "build" / "kxhost.db", "old");
    // Both given: taken as they are, no data folder, nothing moved.
    THostFiles f = Prepare((root / "s.ini").string(), (root / "d.db").string());
    EXPECT_EQ(f.Settings, (root / "s.ini").string());
    EXPECT_EQ(f.Database, (root / "d.db").string());
    EXPECT_FALSE(fs::exists(data));
    EXPECT_TRUE(f.Moved.empty());

    // A settings file naming its database: that one, and the old default stays where it is.
    Write(root / "s.ini", "[Database]\nPath=" + (root / "elsewhere.db").string() + "\n");
    // With the database argument empty, the path comes from the ini just written, so the default
    // database is never looked for.
    f = Prepare((root / "s.ini").string());
    EXPECT_EQ(f.Database, (root / "elsewhere.db").string());
    EXPECT_TRUE(fs::exists(root / "build" / "kxhost.db"));
}

TEST_F(HostFilesTest, TheDataFolderComesFromTheEnvironment) {
    const char* saved[3] = {std::getenv("KXHOST_DATA"), std::getenv("XDG_DATA_HOME"), std::getenv("HOME")};
    // Copies, because setenv may invalidate the pointers from getenv; afterwards saved only tells
    // set from unset.
    const std::string keep[3] = {saved[0] ? saved[0] : "", saved[1] ? saved[1] : "",
                                 saved[2] ? saved[2] : ""};
    // The rows go down the order of precedence. Empty counts as unset, and a relative
    // XDG_DATA_HOME is passed over for HOME.
    struct {
        const char *Data, *Xdg, *Home, *Expected;
    } cases[] = {
        {"/d", "/x", "/h", "/d"},
        {"", "/x", "/h", "/x/kxhost"},
        {"", "relative", "/h", "/h/.local/share/kxhost"},
        {"", "", "/h", "/h/.local/share/kxhost"},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        setenv("KXHOST_DATA", c.Data, 1);
        setenv("XDG_DATA_HOME", c.Xdg, 1);
        setenv("HOME", c.Home, 1);
        EXPECT_EQ(DefaultDataDirectory(), c.Expected) << c.Data << "|" << c.Xdg << "|" << c.Home;
    }
    const char* names[3] = {"KXHOST_DATA", "XDG_DATA_HOME", "HOME"};
    for (int i = 0; i < 3; ++i)
        if (saved[i])
            setenv(names[i], keep[i].c_str(), 1);
        else
            unsetenv(names[i]);
    // No folder to be had is an error, not a file in the working directory.
    EXPECT_THROW(PrepareHostFiles("", "", "", "", ""), Exception);
}

}  // namespace
