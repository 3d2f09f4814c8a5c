/*
 * Exercises the host shell around the loaded module: the frames and forms it exports, start-up
 * with the shared display block, the settings file, stored passwords, list parameters and operator
 * rights. The module finds the display block by a name made from the application handle, so the
 * start-up tests work on that handle and on unloading and reloading. The later tests depend on who
 * is logged in, because rights, account sets and list parameters follow the current session.
 */
#include <dlfcn.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/mman.h>

#include "ScenarioFixture.h"
#include "base/IniFile.h"
#include "data/RowsetXml.h"
#include "host/kxPubUtils.h"
#include "kx/DateTexts.h"
#include "kx/Grants.h"
#include "kx/HostData.h"
#include "vcl/Forms.h"

namespace {

// Counts its calls in the integer passed as the object, which lets a test see whether the module
// has asked for parameters yet.
bool AskHost(void* object, WideString& xml) {
    ++*static_cast<int*>(object);
    xml = u"<param ztbh=\"1001\"/>";
    return true;
}

TEST_F(Scenario, ExportsPlaceTheirFramesAsTheHostAsks) {
    ComponentPtr<TForm> container(NewComponent<TForm>(nullptr));
    int asked = 0;
    TFrame* a = shell->Module().ShowDwjzgs(container.get(), 0, &AskHost, &asked);
    TFrame* b = shell->Module().ShowDwjzgs(container.get(), 7, &AskHost, &asked);
    TFrame* c = shell->Module().ShowTDDwjzgs(container.get(), 0, &AskHost, &asked);
    // The frames keep an empty name because names must be unique within one owner, and several
    // frames share this container.
    for (TFrame* f : {a, b, c}) {
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->Owner(), container.get());
        EXPECT_EQ(f->Parent(), container.get());
        EXPECT_EQ(f->Align(), alClient);
        EXPECT_EQ(f->Name(), "");
    }
    EXPECT_NE(a, b);
    EXPECT_EQ(asked, 0);  // nothing is loaded before the frame is refreshed
    EXPECT_EQ(container->ComponentCount(), 3);

    // With null arguments the browser form is still created, hidden and owned by the application.
    // The test frees it itself instead of leaving it until the application ends.
    TCustomForm* browser = shell->Module().ShowBrowser(nullptr, 0, nullptr);
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->Owner(), Application);
    EXPECT_FALSE(browser->Visible());
    TComponent::Free(browser);
    // Starts at 5 so that the 0 found afterwards must have been written by the call.
    int out = 5;
    WideString text = u"ignored";
    browser = shell->Module().ShowBrowser(&text, 3, &out);
    EXPECT_EQ(out, 0);
    TComponent::Free(browser);

    // None of these selectors opens a record, so the answer is false and no dialog is expected.
    for (int selector : {0, 3, -1}) EXPECT_FALSE(shell->Module().Dbsx(selector, Variant(1), 0, 0));
}

TEST_F(Scenario, SecondStartUpOpensTheHostsBlock) {
    // The host made the block and wrote its colours; the module opens it on every start-up.
    shell->UnloadModule();
    String error;
    ASSERT_TRUE(shell->LoadModule(KX_MODULE_FILE, error)) << error;
    MapSharedDisplayBlock(Application->Handle());
    // The block existed before this start-up, so it was opened and not created, and the colours
    // read below are those the host wrote.
    EXPECT_FALSE(SharedDisplayBlockCreated());
    EXPECT_EQ(SharedDisplayValue(256), colours.Row);
    EXPECT_EQ(SharedDisplayValue(260), colours.AlternateRow);
    EXPECT_EQ(SharedDisplayValue(268), colours.Selection);
    EXPECT_EQ(SharedDisplayValue(308), colours.PendingText);
    UnmapSharedDisplayBlock();
}

TEST_F(Scenario, AFailedStartUpUnloadsTheModule) {
    shell->UnloadModule();
    // A different handle gives a different block name, which keeps the blocking object apart from
    // the display block already in use.
    const HWND other = Application->Handle() + 1000000;
    const String name = SharedDisplayBlockName(other);
    int fd = shm_open(name.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 8), 0);  // something else owns that name
    // Closing the descriptor leaves the named object in place; it lasts until the unlink below.
    close(fd);
    const HWND own = Application->Handle();
    Application->SetHandle(other);
    String error;
    // A check that does not end the test, so the handle is put back and the object removed even
    // when the module loads unexpectedly.
    EXPECT_FALSE(shell->LoadModule(KX_MODULE_FILE, error));
    Application->SetHandle(own);
    shm_unlink(name.c_str());
    EXPECT_NE(error.find("系统错误"), String::npos) << error;
    EXPECT_FALSE(shell->ModuleLoaded());
    // With RTLD_NOLOAD the library is not loaded, merely looked up, so null means that the failed
    // start-up left no copy in the process.
    EXPECT_EQ(dlopen(KX_MODULE_FILE, RTLD_NOW | RTLD_NOLOAD), nullptr);  // unloaded again
}

TEST_F(Scenario, SettingsFileHoldsTheDateStepAndTheFindDialogsSection) {
    TIniFile ini((dir / "kxhost.ini").string());
    EXPECT_TRUE(ini.ValueExists("SysInfo", "AccountDateStep"));
    EXPECT_TRUE(ini.SectionExists("LastSelect"));
    // Stores a value of its own, 2, so that preparing the settings again shows whether an existing
    // entry is overwritten.
    ASSERT_TRUE(ini.WriteInteger("SysInfo", "AccountDateStep", 2));
    EXPECT_EQ(shell->PrepareSettings(), 2);  // an existing value is kept
}

TEST_F(Scenario, PasswordsAreStoredOnlyAsSaltedHashes) {
    // Lets go of the shell before the database file is opened directly.
    shell.reset();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(DbPath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT * FROM operators", -1, &st, nullptr), SQLITE_OK);
    std::vector<String> salts;
    int rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < sqlite3_column_count(st); ++c) {
            // The pointer is null for a NULL or empty column, hence the fallback. The length comes
            // from SQLite and not from a terminator, so zero bytes inside a hash or salt do not
            // cut the value short.
            const void* bytes = sqlite3_column_blob(st, c);
            String value(static_cast<const char*>(bytes ? bytes : ""), sqlite3_column_bytes(st, c));
            EXPECT_EQ(value.find(kScenarioPassword), String::npos) << sqlite3_column_name(st, c);
            if (String(sqlite3_column_name(st, c)) == "salt") salts.push_back(value);
        }
    }
    // The statement has to be finalized first, because SQLite refuses to close a connection with
    // statements still open.
    sqlite3_finalize(st);
    sqlite3_close(db);
    ASSERT_GE(rows, 2);
    ASSERT_EQ(salts.size(), static_cast<std::size_t>(rows));
    // Equal salts become neighbours through sorting, and unique finds duplicates only among
    // neighbours.
    std::sort(salts.begin(), salts.end());
    EXPECT_EQ(std::unique(salts.begin(), salts.end()), salts.end());  // same password, different salts
    EXPECT_GE(salts.front().size(), 16u);
}

TEST_F(Scenario, TheListsParameterCallbackGivesNothingWithoutAGradedFundAccountSet) {
    WideString xml = u"<kept/>";
    ASSERT_TRUE(THostShell::SupplyListParams(shell.get(), xml));
    const String text = Utf16ToUtf8(xml);
    // Searching backwards from position 0 can match at the very start alone, so this tests the
    // beginning and leaves the dates open.
    EXPECT_EQ(text.rfind("<param ztbh=\"1001,1002\" bdate=\"", 0), 0u) << text;

    // An operator without a graded-fund account set, and no operator at all: false, the text untouched.
    const std::int64_t none = shell->LocalService()->CreateOperator("nobooks", "无账套", kScenarioPassword);
    // The new operator is given no account set, which is the case under test; the login still
    // succeeds.
    ASSERT_GT(none, 0);
    ASSERT_TRUE(shell->LogIn("nobooks", kScenarioPassword));
    xml = u"<kept/>";
    EXPECT_FALSE(shell->ListParams());
    EXPECT_FALSE(THostShell::SupplyListParams(shell.get(), xml));
    EXPECT_EQ(xml, u"<kept/>");
    shell->LogOut();
    EXPECT_FALSE(THostShell::SupplyListParams(shell.get(), xml));
    EXPECT_EQ(xml, u"<kept/>");
}

// A fresh demo (seeded in the clock's year) shows its settings in the host's period at once: the bare
// lists' year and the settings browser's day alike; the year before shows only with every period.
TEST_F(Scenario, AFreshDemoShowsItsSettingsInTheHostsPeriod) {
    shell->OpenDatabase((dir / "fresh.db").string());
    const DemoData fresh = shell->SeedDemo(kScenarioPassword);
    int year = 0, month = 0, day = 0;
    DecodeDate(Date(), year, month, day);
    EXPECT_EQ(fresh.Year, year);
    ASSERT_TRUE(shell->LogIn("maker", kScenarioPassword));
    const std::optional<String> params = shell->ListParams();
    ASSERT_TRUE(params);
    const String today = kxDateToStr(Date());
    // Runs a list call and counts its rows, or, given a year, just those starting before it: for
    // 2030 a start of 2029-12-31 counts and 2030-01-01 does not. An unreadable result gives -1,
    // which fails the comparisons below either way.
    auto count = [&](const char* method, const String& doc, std::optional<int> before = std::nullopt) {
        ServiceAnswer a = shell->Service().Call(*shell->Session(), method, doc);
        EXPECT_EQ(a.Status, 0) << a.Error;
        String error;
        RecordsetPtr rs = ReadRowsetXml(VarToStr(a.Result), &error);
        if (!rs) {
            ADD_FAILURE() << error;
            return -1;
        }
        int n = 0;
        for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext())
            n += !before || rs->Value("D_KSRQ").AsDateTime() < EncodeDate(*before, 1, 1);
        return n;
    };
    // Begin and end are the same day, so a setting must be in force today to be listed.
    const String browserDay = "<param ztbh=\"1001,1002\" bdate=\"" + today + "\" edate=\"" + today + "\"/>";
    for (const char* method : {"Get_Dwjzgssz_List", "Get_TDDwjzgssz_List"}) {
        EXPECT_GT(count(method, *params), 0) << method << " " << *params;
        EXPECT_GT(count(method, browserDay), 0) << method << " " << today;
        EXPECT_EQ(count(method, *params, year), 0) << method;
    }
    // Sent without dates and with the flag set, the list reaches back to settings that start
    // before the seeded year.
    EXPECT_GT(count("Get_Dwjzgssz_List", "<param ztbh=\"1001,1002\" flag=\"1\"/>", year), 0);
}

}  // namespace

namespace {

TEST_F(Scenario, RightsAndAccountSetsComeFromTheLoggedInOperator) {
    ComponentPtr<TForm> form(NewComponent<TForm>(nullptr));
    EXPECT_EQ(CurrentUserID(), demo.Maker);
    // The maker holds rights 1 and 2; the checker below has 4 as well. The form handle stays the
    // same, so the difference comes from the session.
    EXPECT_EQ(GetFormGrantFunc(form->Handle()), 1 | 2);
    std::vector<TBookInfo> books;
    String error;
    ASSERT_TRUE(HostData()->GetBooks("分级基金", 0, books, error)) << error;
    ASSERT_EQ(books.size(), 2u);
    EXPECT_EQ(books[0].Code, "1001");
    EXPECT_EQ(books[0].Grant, 1 | 2);

    EXPECT_FALSE(shell->LogIn("checker", "wrong"));
    EXPECT_EQ(CurrentUserID(), demo.Maker);  // a failed login leaves the session as it was
    ASSERT_TRUE(shell->LogIn("checker", kScenarioPassword));
    EXPECT_EQ(CurrentUserID(), demo.Checker);
    EXPECT_EQ(GetFormGrantFunc(form->Handle()), 1 | 2 | 4);
    shell->LogOut();
    // After logging out the rights are 0 and the host data pointer is null, so code using it must
    // allow for that.
    EXPECT_EQ(GetFormGrantFunc(form->Handle()), 0);
    EXPECT_EQ(HostData(), nullptr);
}

}  // namespace
