// The SQLite store: one connection, statements cached by their text.
#include <sqlite3.h>

#include <unordered_map>

#include "Store.h"

namespace {

// Runs the store's SQL on SQLite and turns failures to open, prepare, bind, step or execute into
// StoreError. Prepare compiles a text once and returns the same statement object on later calls,
// so its user binds, steps, reads the columns and then clears it for the next one. Statements
// borrow the connection's handle and must be finalized before it closes.
[[noreturn]] void Fail(sqlite3* db, std::string_view what) {
    throw StoreError("SQLite " + String(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

class SqliteStatement final : public StoreStatement {
  public:
    SqliteStatement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
    ~SqliteStatement() override { sqlite3_finalize(stmt_); }

    void Bind(int index, std::int64_t v) override { Check(sqlite3_bind_int64(stmt_, index, v)); }
    void Bind(int index, double v) override { Check(sqlite3_bind_double(stmt_, index, v)); }
    void Bind(int index, std::string_view v) override {
        // SQLite copies the bytes during this call, so the caller's view may end before Step runs.
        Check(sqlite3_bind_text(stmt_, index, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
    }
    void BindNull(int index) override { Check(sqlite3_bind_null(stmt_, index)); }
    void BindBlob(int index, std::string_view bytes) override {
        Check(
            sqlite3_bind_blob(stmt_, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT));
    }
    bool Step() override {
        int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) {
            // The next write overwrites the handle's count, so it is kept here: an update of 0
            // rows still reports 0 after another changes 3.
            changes_ = sqlite3_changes(db_);
            return false;
        }
        Fail(db_, "step");
    }
    int Changes() override { return changes_; }
    void Reset() override { sqlite3_reset(stmt_); }
    void Clear() override {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    bool IsNull(int col) const override { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
    std::int64_t Int(int col) const override { return sqlite3_column_int64(stmt_, col); }
    double Double(int col) const override { return sqlite3_column_double(stmt_, col); }
    std::string_view Text(int col) const override {
        // A blob is read as raw bytes, while a number comes back as its text. The view lasts only
        // until the next Step, Reset or Clear.
        const void* p = sqlite3_column_type(stmt_, col) == SQLITE_BLOB ? sqlite3_column_blob(stmt_, col)
                                                                       : sqlite3_column_text(stmt_, col);
        // NULL and an empty blob both end here; IsNull tells them apart.
        if (!p) return {};
        return std::string_view(static_cast<const char*>(p),
                                static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)));
    }

  private:
    void Check(int rc) {
        if (rc != SQLITE_OK) Fail(db_, "bind");
    }
    sqlite3* db_;
    sqlite3_stmt* stmt_;
    int changes_ = 0;
};

class SqliteConnection final : public StoreConnection {
  public:
    explicit SqliteConnection(const String& path) {
        int rc = sqlite3_open_v2(path.c_str(), &db_,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            // A failed open can still leave a handle to close, and the message must be copied
            // before that.
            String message = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            db_ = nullptr;
            throw StoreError("cannot open database " + path + ": " + message);
        }
        sqlite3_extended_result_codes(db_, 1);
        sqlite3_busy_timeout(db_, 10000);
        try {
            Exec("PRAGMA journal_mode=WAL");
            Exec("PRAGMA foreign_keys=ON");
            Exec("PRAGMA synchronous=NORMAL");
        } catch (...) {
            // The destructor does not run when the constructor throws.
            sqlite3_close(db_);
            throw;
        }
    }
    ~SqliteConnection() override {
        // sqlite3_close refuses while statements are unfinalized, and members are destroyed only
        // after this body.
        cache_.clear();
        sqlite3_close(db_);
    }

    StoreKind Kind() const override { return StoreKind::Sqlite; }

    void Exec(std::string_view sql) override {
        String text(sql);
        char* error = nullptr;
        if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            String message = error ? error : sqlite3_errmsg(db_);
            sqlite3_free(error);
            throw StoreError("SQLite: " + message);
        }
    }

    StoreStatement& Prepare(std::string_view sql) override {
        auto it = cache_.find(std::string(sql));
        if (it == cache_.end()) {
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                   &stmt, nullptr) != SQLITE_OK)
                Fail(db_, "prepare");
            it = cache_.emplace(std::string(sql), std::make_unique<SqliteStatement>(db_, stmt)).first;
        }
        return *it->second;
    }

    int Changes() override { return sqlite3_changes(db_); }

    // A write transaction takes its lock at once; one that began with a read could fail on its
    // first write.
    void Begin(bool write) override { Exec(write ? "BEGIN IMMEDIATE" : "BEGIN"); }
    void BeginSchemaChange() override { Begin(true); }
    void Commit() override {
        try {
            Exec("COMMIT");
        } catch (...) {
            // A failed COMMIT can leave the transaction open, and the next BEGIN would then fail.
            // Transaction does not roll back once its Commit has been called.
            Rollback();
            throw;
        }
    }
    void Rollback() noexcept override {
        // Nothing to do when SQLite already rolled the transaction back itself.
        if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }

    std::int64_t SchemaVersion() override {
        StoreStatement& st = Prepare("PRAGMA user_version");
        std::int64_t v = st.Step() ? st.Int(0) : 0;
        // Otherwise the unfinished read would stay open on the connection.
        st.Clear();
        return v;
    }
    void SetSchemaVersion(std::int64_t version) override {
        Exec("PRAGMA user_version=" + std::to_string(version));  // a number of our own
    }

    // Whole days count from that midnight and the fraction is the time of day: 1900-01-01 12:00 is
    // 2415021.0, which gives 2.5.
    double LocalNow() override {
        // julianday of 1899-12-30 00:00 is 2415018.5.
        StoreStatement& st = Prepare("SELECT julianday('now', 'localtime') - 2415018.5");
        st.Step();
        double v = st.Double(0);
        st.Clear();
        return v;
    }

  private:
    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, std::unique_ptr<SqliteStatement>> cache_;
};

}  // namespace

std::unique_ptr<StoreConnection> OpenSqliteConnection(const String& path) {
    return std::make_unique<SqliteConnection>(path);
}
