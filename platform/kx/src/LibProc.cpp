/*
 * Maps Windows-style library names to shared objects in one directory and looks up functions in
 * them. Handles are cached by full path and stay open, so returned addresses remain usable after
 * the directory is changed.
 */
#include "kx/LibProc.h"

#include <dlfcn.h>

#include <filesystem>
#include <map>
#include <system_error>

#include "base/StrUtils.h"

namespace {
String g_directory;
std::map<String, void*> g_loaded;  // file name -> handle
}  // namespace

void SetLibraryDirectory(const String& directory) {
    g_directory = directory;
}

String LibraryDirectory() {
    if (!g_directory.empty()) return g_directory;
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Without a directory set, the executable's own is used, or an empty string if its link cannot
    // be read.
    return ec ? String() : exe.parent_path().string();
}

String LibraryFileName(const String& libraryName) {
    String base = libraryName;
    if (EndsText(".dll", base)) base.resize(base.size() - 4);
    // The name must be a single path component, so that it cannot lead out of the directory; an
    // embedded zero would cut the path short in dlopen.
    if (base.empty() || base == "." || base == ".." || base.find_first_of("/\\") != String::npos ||
        base.find('\0') != String::npos)
        return String();
    String dir = LibraryDirectory();
    if (dir.empty()) return String();
    return (std::filesystem::path(dir) / ("lib" + base + ".so")).string();
}

void* GetLibProcAddress(const String& libraryName, const String& functionName) {
    String file = LibraryFileName(libraryName);
    if (file.empty() || functionName.empty()) return nullptr;
    // Indexing creates an empty entry, which is erased again if loading fails, so a later call
    // retries.
    void*& handle = g_loaded[file];
    if (!handle) handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        g_loaded.erase(file);
        return nullptr;
    }
    return dlsym(handle, functionName.c_str());
}
