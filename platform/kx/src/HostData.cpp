/*
 * Holds a process-wide host data pointer, and implements a source of books that filters an
 * in-memory list by type.
 */
#include "kx/HostData.h"

namespace {
IHostData* g_hostData = nullptr;
}

IHostData* HostData() {
    return g_hostData;
}

void SetHostData(IHostData* data) {
    g_hostData = data;
}

void TStaticHostData::AddBook(const String& bookType, const String& code, const String& name, int grant) {
    entries_.push_back({bookType, {code, name, grant}});
}

bool TStaticHostData::GetBooks(const String& bookType, int, std::vector<TBookInfo>& books, String& error) {
    // Failed reads are counted too, and a failure hands back an empty list with the error.
    ++reads_;
    books.clear();
    if (!failure_.empty()) {
        error = failure_;
        return false;
    }
    for (const Entry& e : entries_)
        if (e.BookType == bookType) books.push_back(e.Book);
    return true;
}
