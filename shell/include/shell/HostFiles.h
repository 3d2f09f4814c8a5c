#pragma once
// Where kxhost keeps what it must not lose: its settings file and its database live in a data folder
// of their own, outside the build tree, so that cleaning a build loses nothing. Files left beside the
// program by earlier versions move there on the first start.
#include <vector>

#include "base/Text.h"

// KXHOST_DATA when set, else $XDG_DATA_HOME/kxhost, else ~/.local/share/kxhost; empty when none of
// them can be known.
String DefaultDataDirectory();

struct THostFiles {
    String Settings;
    String Database;
    std::vector<String> Moved;  // the files moved from the old place, as they are named now
};

// The settings file and the database: an override given (--settings, --db) is taken as it is; else
// the settings file is dataDir/kxhost.ini, and the database the settings' [Database] Path or else
// dataDir/kxhost.db. A default file that does not exist yet is moved there from its old place
// (oldSettings, oldDatabase with its journal files) when that exists. The data folder is created,
// readable by its owner only. Exception when the folder cannot be made or a file cannot be moved.
THostFiles PrepareHostFiles(const String& dataDir, const String& settings, const String& database,
                            const String& oldSettings, const String& oldDatabase);
