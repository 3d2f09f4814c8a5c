#pragma once
// The store under the business service: one connection to SQLite or PostgreSQL, prepared statements
// with bound values only, transactions. Method code writes one SQL text for both stores; `?` and `?N`
// placeholders work on both. What differs between the stores (schema, versions, the clock) sits behind
// StoreConnection.
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

#include "base/Exceptions.h"
#include "base/Text.h"

class StoreError : public Exception {
  public:
    enum class Kind {
        Failed,  // the statement failed
        Retry,   // a serialization failure or deadlock: the whole transaction may be run again
        Lost,    // the connection is gone; the next transaction connects again
    };
    explicit StoreError(String message, Kind kind = Kind::Failed)
        : Exception(std::move(message)), kind_(kind) {}
    Kind ErrorKind() const { return kind_; }

  private:
    Kind kind_;
};

enum class StoreKind { Sqlite, Postgres };

// One prepared statement, cached by its connection.
class StoreStatement {
  public:
    virtual ~StoreStatement() = default;
    virtual void Bind(int index, std::int64_t v) = 0;
    virtual void Bind(int index, double v) = 0;
    virtual void Bind(int index, std::string_view v) = 0;
    virtual void BindNull(int index) = 0;
    virtual void BindBlob(int index, std::string_view bytes) = 0;
    virtual bool Step() = 0;
    // Runs the statement to its end. Inside a transaction a store may send it without waiting for its
    // answer: a failure then comes with the next statement that waits (a Step, Changes, Flush, Commit).
    virtual void Run() {
        while (Step()) {
        }
    }
    // Starts the statement, so that its rows come back with whatever the next waiting step waits for;
    // a later Step reads them. Stores that answer at once do nothing here.
    virtual void Send() {}
    // Rows changed by the statement's last run (waits for it), whatever ran after it.
    virtual int Changes() = 0;
    virtual void Reset() = 0;  // keeps the bound values
    virtual void Clear() = 0;  // resets and forgets the bound values
    virtual bool IsNull(int col) const = 0;
    virtual std::int64_t Int(int col) const = 0;
    virtual double Double(int col) const = 0;
    virtual std::string_view Text(int col) const = 0;  // also the bytes of a blob
};

class StoreConnection {
  public:
    virtual ~StoreConnection() = default;
    virtual StoreKind Kind() const = 0;
    virtual void Exec(std::string_view sql) = 0;  // statements without parameters (schema)
    // A cached prepared statement; the text is a constant of our own code.
    virtual StoreStatement& Prepare(std::string_view sql) = 0;
    virtual int Changes() = 0;  // rows changed by the last statement (waits for it)
    // Waits for every statement sent and not yet answered; throws the first failure among them.
    virtual void Flush() {}
    // How many times the connection has waited for the server (PostgreSQL); 0 for an embedded store.
    virtual std::uint64_t RoundTrips() const { return 0; }
    // A write transaction holds off every other writer that could make it act on data it did not see:
    // SQLite takes the write lock; PostgreSQL takes the schema's write lock and then reads committed (a
    // deadlock with a statement outside the business calls ends in StoreError Retry).
    virtual void Begin(bool write) = 0;
    // A write transaction for migrating the schema; on PostgreSQL it first takes the lock that keeps two
    // processes from migrating at once, so that what it reads next is what the one before committed.
    virtual void BeginSchemaChange() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() noexcept = 0;
    // Inside a schema change: the schema version, 0 for an empty database.
    virtual std::int64_t SchemaVersion() = 0;
    virtual void SetSchemaVersion(std::int64_t version) = 0;
    virtual double LocalNow() = 0;  // the store's local time as a day number
};

// A SQLite file path, `postgresql://...` / `postgres://...`, or `pg:` and a libpq conninfo.
std::unique_ptr<StoreConnection> OpenStoreConnection(const String& spec);
std::unique_ptr<StoreConnection> OpenSqliteConnection(const String& path);
std::unique_ptr<StoreConnection> OpenPostgresConnection(const String& conninfo);

class Statement {
  public:
    explicit Statement(StoreStatement& s) : s_(&s) {}
    Statement(Statement&& other) noexcept : s_(std::exchange(other.s_, nullptr)) {}
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() {  // so that the cached one can be used again
        if (s_) s_->Clear();
    }

    Statement& Bind(int index, std::int64_t v) {
        s_->Bind(index, v);
        return *this;
    }
    Statement& Bind(int index, int v) { return Bind(index, static_cast<std::int64_t>(v)); }
    Statement& Bind(int index, double v) {
        s_->Bind(index, v);
        return *this;
    }
    Statement& Bind(int index, std::string_view v) {
        s_->Bind(index, v);
        return *this;
    }
    Statement& Bind(int index, const char* v) { return Bind(index, std::string_view(v)); }
    Statement& Bind(int index, const String& v) { return Bind(index, std::string_view(v)); }
    Statement& BindNull(int index) {
        s_->BindNull(index);
        return *this;
    }
    Statement& BindBlob(int index, std::string_view bytes) {
        s_->BindBlob(index, bytes);
        return *this;
    }

    bool Step() { return s_->Step(); }  // true while a row is there
    void Run() { s_->Run(); }           // to the end, rows unread; see StoreStatement::Run
    Statement& Send() {                 // see StoreStatement::Send
        s_->Send();
        return *this;
    }
    void Reset() { s_->Reset(); }            // ready to be bound and stepped again
    int Changes() { return s_->Changes(); }  // see StoreStatement::Changes
    bool IsNull(int col) const { return s_->IsNull(col); }
    std::int64_t Int(int col) const { return s_->Int(col); }
    double Double(int col) const { return s_->Double(col); }
    std::string_view Text(int col) const { return s_->Text(col); }
    String Str(int col) const { return String(Text(col)); }

  private:
    StoreStatement* s_;
};

class Database {
  public:
    explicit Database(std::unique_ptr<StoreConnection> c) : c_(std::move(c)) {}
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    StoreKind Kind() const { return c_->Kind(); }
    void Exec(std::string_view sql) { c_->Exec(sql); }
    Statement Prepare(std::string_view sql) { return Statement(c_->Prepare(sql)); }
    int Changes() { return c_->Changes(); }
    StoreConnection& Connection() { return *c_; }

  private:
    std::unique_ptr<StoreConnection> c_;
};

// Commits when Commit() was called, rolls back otherwise (also when an exception passes).
class Transaction {
  public:
    Transaction(Database& db, bool write) : c_(db.Connection()) { c_.Begin(write); }
    struct SchemaChange {};
    Transaction(Database& db, SchemaChange) : c_(db.Connection()) { c_.BeginSchemaChange(); }
    ~Transaction() {
        if (!done_) c_.Rollback();
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit() {
        done_ = true;  // a failed commit leaves nothing to roll back on either store
        c_.Commit();
    }

  private:
    StoreConnection& c_;
    bool done_ = false;
};
