#pragma once
// The host program's settings file.
#include "base/IniFile.h"
#include "base/Text.h"

// The host program's file name with its extension replaced by ".ini" (kxhost gives kxhost.ini beside
// it), unless the host named another file with SetIniFilename.
String IniFilename();
// "" restores the default.
void SetIniFilename(const String& fileName);

// def when the file, the section or the key is missing.
String ReadIniValue(const String& fileName, const String& section, const String& key,
                    const String& def = String());

class TkxIniFile : public TIniFile {
  public:
    using TIniFile::TIniFile;
};
