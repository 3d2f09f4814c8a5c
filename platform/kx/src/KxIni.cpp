/*
 * Reads single values from an ini file and works out the default file name, which is the
 * executable's path with its extension replaced, so /opt/app/main gives /opt/app/main.ini.
 */
#include "kx/KxIni.h"

#include <filesystem>
#include <system_error>

namespace {
String g_iniFilename;
}

String IniFilename() {
    if (!g_iniFilename.empty()) return g_iniFilename;
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // An unreadable link gives an empty name, not an exception.
    if (ec) return String();
    return exe.replace_extension(".ini").string();
}

void SetIniFilename(const String& fileName) {
    g_iniFilename = fileName;
}

String ReadIniValue(const String& fileName, const String& section, const String& key, const String& def) {
    return TIniFile(fileName).ReadString(section, key, def);
}
