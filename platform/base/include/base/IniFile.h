#pragma once
// Settings files: [Section] and key=value lines, names without regard to case, UTF-8.
// Every write goes straight to the file (written whole, atomically). Writing never creates a file that
// does not exist unless the object was opened with createIfMissing.
//
// Reading: lines are split at CR LF, LF or CR; names and values are trimmed of codes 0-32; a line
// starting with ';' is a comment; key lines before the first section belong to none. When a section or
// a key occurs twice, the first one counts. Every call reads the file afresh, so changes made by others
// are seen. Writing keeps the other lines (comments, order, line-break style, a UTF-8 byte order mark)
// as they were.
#include "base/StringList.h"
#include "base/Text.h"

class TIniFile {
  public:
    explicit TIniFile(String fileName, bool createIfMissing = false);

    const String& FileName() const { return fileName_; }
    static bool FileExists(const String& fileName);  // an existing regular file

    // The defaults are given when the file, the section or the key is missing.
    String ReadString(const String& section, const String& key, const String& def) const;
    int ReadInteger(const String& section, const String& key, int def) const;      // def when not an integer
    double ReadFloat(const String& section, const String& key, double def) const;  // def when no number
    bool ReadBool(const String& section, const String& key, bool def) const;  // an integer, not 0 is true
    bool SectionExists(const String& section) const;
    bool ValueExists(const String& section, const String& key) const;
    void ReadSection(const String& section, TStringList& keys) const;  // replaces the list's contents
    void ReadSections(TStringList& sections) const;                    // each name once, in file order

    // Return false, and write nothing, when the file is missing and may not be created, or on I/O error.
    // Names are trimmed, as they are when read. A section name that is empty or holds ']', a key that is
    // empty or holds '=' or starts with ';' or '[', and any name or value holding a line break cannot be
    // stored either: false, nothing written.
    // Blanks around a value are not kept (values are read trimmed). Booleans are written as 1 and 0.
    bool WriteString(const String& section, const String& key, const String& value);
    bool WriteInteger(const String& section, const String& key, int value);
    bool WriteFloat(const String& section, const String& key, double value);
    bool WriteBool(const String& section, const String& key, bool value);
    // Both remove every occurrence; nothing to remove is success, and the file is left untouched.
    bool EraseSection(const String& section);
    bool DeleteKey(const String& section, const String& key);

  private:
    String fileName_;
    bool createIfMissing_;
};
