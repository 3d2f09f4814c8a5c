#pragma once
// A thin layer over the SQLite C API: one connection, prepared statements with bound values only.
#include <sqlite3.h>

#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "base/Exceptions.h"
#include "base/Text.h"

class SqliteError : public Exception {
    using Exception::Exception;
};

class Statement {
  public:
    Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();  // resets the statement so the cached one can be used again

    Statement& Bind(int index, std::int64_t v);
    Statement& Bind(int index, int v) { return Bind(index, static_cast<std::int64_t>(v)); }
    Statement& Bind(int index, double v);
    Statement& Bind(int index, std::string_view v);
    Statement& Bind(int index, const char* v) { return Bind(index, std::string_view(v)); }
    Statement& Bind(int index, const String& v) { return Bind(index, std::string_view(v)); }
    Statement& BindNull(int index);
    Statement& BindBlob(int index, std::string_view bytes);

    bool Step();   // true while a row is there
    void Run();    // steps to the end
    void Reset();  // ready to be bound and stepped again
    bool IsNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
    std::int64_t Int(int col) const { return sqlite3_column_int64(stmt_, col); }
    double Double(int col) const { return sqlite3_column_double(stmt_, col); }
    std::string_view Text(int col) const;
    String Str(int col) const { return String(Text(col)); }

  private:
    sqlite3* db_;
    sqlite3_stmt* stmt_;
};

class Database {
  public:
    explicit Database(const String& path);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void Exec(std::string_view sql);  // statements without parameters (schema, transactions)
    // A cached prepared statement; the text is a constant of our own code.
    Statement Prepare(std::string_view sql);
    std::int64_t LastInsertId() const { return sqlite3_last_insert_rowid(db_); }
    int Changes() const { return sqlite3_changes(db_); }
    sqlite3* Handle() const { return db_; }

  private:
    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> cache_;
};

// Commits when Commit() was called, rolls back otherwise (also when an exception passes).
class Transaction {
  public:
    Transaction(Database& db, bool write);
    ~Transaction();
    void Commit();

  private:
    Database& db_;
    bool done_ = false;
};
