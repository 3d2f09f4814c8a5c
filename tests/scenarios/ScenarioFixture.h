#pragma once
// A host shell on a fresh database with the demo data, the maker logged in, the settings file, the
// shared display block and the module loaded, all in a directory of the test's own.
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "kx/KxIni.h"
#include "kx/LibProc.h"
#include "shell/HostShell.h"
#include "vcl/TestHost.h"

inline const char* const kScenarioPassword = "scenario pass phrase";
// The demo's settings are dated in this year and the one before, whatever the clock says.
inline constexpr int kDemoYear = 2025;

class Scenario : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::temp_directory_path() / "kx_scenarios" /
              (String(info->test_suite_name()) + "_" + info->name() + "_" + std::to_string(getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        // One handle per process: parallel tests must not share a display block.
        Application->SetHandle(0x20000 + getpid());
        SetIniFilename((dir / "kxhost.ini").string());
        SetLibraryDirectory(KX_HOST_DIR);
        shell = std::make_unique<THostShell>();
        shell->OpenDatabase(DbPath());
        demo = shell->SeedDemo(kScenarioPassword, kDemoYear);
        ASSERT_TRUE(shell->LogIn("maker", kScenarioPassword));
        shell->PrepareSettings();
        shell->CreateDisplayBlock(colours);
        String error;
        ASSERT_TRUE(shell->LoadModule(KX_MODULE_FILE, error)) << error;
    }

    void TearDown() override {
        shell.reset();
        SetIniFilename("");
        SetLibraryDirectory("");
        std::filesystem::remove_all(dir);
    }

    String DbPath() const { return (dir / "kxhost.db").string(); }

    std::filesystem::path dir;
    THostColours colours{0x00FFFFFE, 0x00EEEEEE, 0x00DDDDDD, 0x000000CC};
    std::unique_ptr<THostShell> shell;
    DemoData demo;
};
