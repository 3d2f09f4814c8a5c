#pragma once
// Settings files: [Section] and key=value lines, names without regard to case, UTF-8.
// Every write goes straight to the file (written whole, atomically). Writing never creates a file that
// does not exist unless the object was opened with createIfMissing.
#include "base/StringList.h"
#include "base/Text.h"

class TIniFile {
public:
    explicit TIniFile(String fileName, bool createIfMissing = false);

    const String& FileName() const { return fileName_; }
    static bool FileExists(const String& fileName);

    String ReadString(const String& section, const String& key, const String& def) const;
    int ReadInteger(const String& section, const String& key, int def) const;  // def when not an integer
    double ReadFloat(const String& section, const String& key, double def) const;
    bool ReadBool(const String& section, const String& key, bool def) const;
    bool SectionExists(const String& section) const;
    bool ValueExists(const String& section, const String& key) const;
    void ReadSection(const String& section, TStringList& keys) const;
    void ReadSections(TStringList& sections) const;

    // Return false, and write nothing, when the file is missing and may not be created, or on I/O error.
    bool WriteString(const String& section, const String& key, const String& value);
    bool WriteInteger(const String& section, const String& key, int value);
    bool WriteFloat(const String& section, const String& key, double value);
    bool WriteBool(const String& section, const String& key, bool value);
    bool EraseSection(const String& section);
    bool DeleteKey(const String& section, const String& key);

private:
    String fileName_;
    bool createIfMissing_;
};
