/*
 * Exercises the module's entry points with small screens put into the registry and, for start-up,
 * with real POSIX shared memory. The registry is one object for the whole process, so the fixture
 * empties it after each test; a screen left behind would change the tests that follow. The block
 * name is built from the process ID, which keeps test processes running side by side apart.
 */
#include "host/kxDwjzgssz.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "host/kxPubUtils.h"

namespace {

class Entries : public ::testing::Test {
  protected:
    void TearDown() override { ModuleScreens() = {}; }
};

TEST_F(Entries, ListFramesAreOwnedNamelessAlignedAndKeepTheCallback) {
    ComponentPtr<TForm> host(NewComponent<TForm>(nullptr));
    // A screen whose resource names its frame, as the real lists do, and that keeps its own callback.
    ModuleScreens().DwjzgsList.Create = [](TComponent* owner) {
        TModuleFrame* f = NewComponent<TModuleFrame>(owner);
        f->SetName("FrmDwjzgsList");
        return f;
    };
    ModuleScreens().DwjzgsList.SetCallback = [](TFrame* f, TParamCallback cb) {
        static_cast<TModuleFrame*>(f)->SetParamCallback(std::move(cb));
    };
    int asked = 0;
    TParamCallback cb = TParamCallback::From([&](WideString& xml) {
        ++asked;
        xml = u"<param ztbh=\"1001\"/>";
        return true;
    });
    auto* a = static_cast<TModuleFrame*>(ShowListFrame(TListKind::Dwjzgs, host.get(), cb));
    // Both frames were named alike by their factory, so this second one relies on ShowListFrame
    // having cleared the first one's name.
    auto* b = static_cast<TModuleFrame*>(ShowListFrame(TListKind::Dwjzgs, host.get(), cb));
    auto* c =
        dynamic_cast<TModuleFrame*>(ShowListFrame(TListKind::TDDwjzgs, host.get(), nullptr));  // stand-in
    ASSERT_NE(c, nullptr);
    for (TModuleFrame* f : {a, b, c}) {
        EXPECT_EQ(f->Owner(), host.get());
        EXPECT_EQ(f->Parent(), host.get());
        EXPECT_EQ(f->Align(), alClient);
        EXPECT_EQ(f->Name(), "");
    }
    EXPECT_NE(a, b);
    EXPECT_EQ(a->ParamCallback(), cb);  // the host's own method, not a copy of it
    WideString xml;
    EXPECT_TRUE(b->GetParams(xml));
    EXPECT_EQ(xml, u"<param ztbh=\"1001\"/>");
    // Exactly one request, from GetParams above: placing the frames must not ask for the document.
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(c->GetParams(xml));
}

TEST_F(Entries, BrowserAndVerifyOpening) {
    ComponentPtr<TCustomForm> a(ShowSettingsBrowser(nullptr));
    EXPECT_EQ(a->Owner(), Application);
    // A start value other than 0 shows that the function really writes through the pointer.
    int out = 77;
    ComponentPtr<TCustomForm> b(ShowSettingsBrowser(&out));
    EXPECT_EQ(out, 0);

    std::vector<std::pair<int, String>> opened;
    ModuleScreens().VerifyDwjzgssz = [&](const Variant& id) {
        opened.push_back({1, VarToStr(id)});
        return true;
    };
    ModuleScreens().VerifyTDDwjzgssz = [&](const Variant& id) {
        opened.push_back({2, VarToStr(id)});
        // This editor runs but answers false, which shows that OpenForVerify passes the editor's
        // own answer on.
        return false;
    };
    EXPECT_TRUE(OpenForVerify(1, Variant(31)));
    EXPECT_FALSE(OpenForVerify(2, Variant(32)));
    for (int other : {0, 3, -1}) EXPECT_FALSE(OpenForVerify(other, Variant(33)));
    // Exactly two entries, so the selectors 0, 3 and -1 reached no editor.
    EXPECT_EQ(opened, (std::vector<std::pair<int, String>>{{1, "31"}, {2, "32"}}));
    ModuleScreens() = {};
    EXPECT_FALSE(OpenForVerify(1, Variant(31)));  // no editor yet: nothing opens
}

TEST_F(Entries, StartUpReportsTheSystemError) {
    HWND handle = 700000 + getpid();
    String name = SharedDisplayBlockName(handle);
    int fd = shm_open(name.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // Eight bytes are fewer than the 352 the mapping requires, so start-up has to fail and leave
    // nothing mapped.
    ASSERT_EQ(ftruncate(fd, 8), 0);  // not a block the host made
    close(fd);
    String error;
    EXPECT_FALSE(ModuleStartup(handle, &error));
    EXPECT_NE(error.find("系统错误"), String::npos) << error;
    EXPECT_FALSE(SharedDisplayBlockMapped());
    // With the short block removed, the next start-up finds no block and creates one of full size
    // under the same name.
    shm_unlink(name.c_str());

    EXPECT_TRUE(ModuleStartup(handle, &error));
    EXPECT_TRUE(SharedDisplayBlockMapped());
    ModuleShutdown();
    EXPECT_FALSE(SharedDisplayBlockMapped());
    // Shut-down only ends the mapping; the name stays in the system until it is removed here.
    shm_unlink(name.c_str());
}

}  // namespace
