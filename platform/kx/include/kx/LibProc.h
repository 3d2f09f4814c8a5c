#pragma once
// Functions of the host's libraries, found at run time. A library named "kxCommon.dll" is the shared
// object libkxCommon.so in the host's library directory.
#include "base/Text.h"

// The function's address, or nullptr when the library or the function is missing. A library name
// holding a path separator or naming no file is never loaded. Libraries stay loaded once found.
void* GetLibProcAddress(const String& libraryName, const String& functionName);
// Where the host's libraries are; "" for the directory of the host program.
void SetLibraryDirectory(const String& directory);
String LibraryDirectory();
// The shared object file for a library name, "" when the name is refused.
String LibraryFileName(const String& libraryName);

template <class F>
F GetLibProc(const String& libraryName, const String& functionName) {
    return reinterpret_cast<F>(GetLibProcAddress(libraryName, functionName));
}
