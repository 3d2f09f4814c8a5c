/*
 * Checks how library names become file names, which names are refused, and that a library that
 * cannot be loaded gives a null address.
 */
#include "kx/LibProc.h"

#include <gtest/gtest.h>

namespace {

TEST(LibProc, RefusesPathsAndAnswersNoneForMissingLibraries) {
    SetLibraryDirectory("/nonexistent-dir");
    EXPECT_EQ(LibraryFileName("kxCommon.dll"), "/nonexistent-dir/libkxCommon.so");
    for (const char* bad : {"", ".dll", "../kxCommon.dll", "a/b.dll", "..", "x\\y"})
        EXPECT_EQ(LibraryFileName(bad), "") << bad;
    EXPECT_EQ(GetLibProcAddress("kxCommon.dll", "FillDictionaryToItems"), nullptr);
    // Clears the process-wide directory for later tests.
    SetLibraryDirectory("");
}

}  // namespace
