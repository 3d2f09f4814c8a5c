// The PostgreSQL store over libpq: statements prepared on the server once per connection (again after
// a reconnect), values sent as text (blobs as bytes) and typed by the server from where they stand,
// results read as text.
#include <libpq-fe.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <vector>

#include "Store.h"

namespace {

constexpr Oid kByteaOid = 17;

// `?` and `?N` placeholders as `$N`; `?` takes the number after the highest one so far. Quoted texts and
// names are copied as they stand.
std::string NumberPlaceholders(std::string_view sql, int& count) {
    std::string out;
    out.reserve(sql.size() + 16);
    count = 0;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (c == '\'' || c == '"') {
            std::size_t j = i + 1;
            while (j < sql.size() && !(sql[j] == c && (j + 1 >= sql.size() || sql[j + 1] != c)))
                j += sql[j] == c ? 2 : 1;
            out.append(sql.substr(i, j - i + 1));
            i = j;
            continue;
        }
        if (c != '?') {
            out += c;
            continue;
        }
        std::size_t j = i + 1;
        int n = 0;
        while (j < sql.size() && sql[j] >= '0' && sql[j] <= '9' && n < 100000) n = n * 10 + (sql[j++] - '0');
        if (j == i + 1) n = count + 1;
        count = std::max(count, n);
        out += '$';
        out += std::to_string(n);
        i = j - 1;
    }
    return out;
}

class PgConnection;

class PgStatement final : public StoreStatement {
  public:
    PgStatement(PgConnection& c, std::string sql, int params, std::string name)
        : c_(c),
          sql_(std::move(sql)),
          name_(std::move(name)),
          values_(static_cast<std::size_t>(params)),
          formats_(static_cast<std::size_t>(params), 0) {}
    ~PgStatement() override { PQclear(res_); }

    void Bind(int index, std::int64_t v) override { Set(index, std::to_string(v), 0); }
    void Bind(int index, double v) override {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.17g", v);
        Set(index, buf, 0);
    }
    void Bind(int index, std::string_view v) override { Set(index, std::string(v), 0); }
    void BindNull(int index) override {
        Check(index);
        values_[static_cast<std::size_t>(index - 1)].reset();
    }
    void BindBlob(int index, std::string_view bytes) override { Set(index, std::string(bytes), 1); }
    bool Step() override;
    void Run() override;
    void Send() override;
    int Changes() override;
    void Reset() override;
    void Clear() override {
        Reset();
        for (auto& v : values_) v.reset();
        std::fill(formats_.begin(), formats_.end(), 0);
    }
    bool IsNull(int col) const override { return !res_ || PQgetisnull(res_, row_, col); }
    std::int64_t Int(int col) const override {
        if (IsNull(col)) return 0;
        const char* v = PQgetvalue(res_, row_, col);
        if (v[0] == 't' && v[1] == 0) return 1;
        if (v[0] == 'f' && v[1] == 0) return 0;
        char* end = nullptr;
        long long n = std::strtoll(v, &end, 10);
        if (*end == '.' || *end == 'e' || *end == 'E')
            return static_cast<std::int64_t>(std::strtod(v, nullptr));
        return n;
    }
    double Double(int col) const override {
        return IsNull(col) ? 0 : std::strtod(PQgetvalue(res_, row_, col), nullptr);
    }
    std::string_view Text(int col) const override {
        if (IsNull(col)) return {};
        if (PQftype(res_, col) == kByteaOid) {
            auto it = decoded_.find(col);
            if (it == decoded_.end()) {
                std::size_t n = 0;
                unsigned char* bytes =
                    PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(res_, row_, col)), &n);
                if (!bytes) throw StoreError("PostgreSQL: out of memory");
                it = decoded_.emplace(col, std::string(reinterpret_cast<char*>(bytes), n)).first;
                PQfreemem(bytes);
            }
            return it->second;
        }
        return std::string_view(PQgetvalue(res_, row_, col),
                                static_cast<std::size_t>(PQgetlength(res_, row_, col)));
    }

  private:
    friend class PgConnection;
    void Check(int index) const {
        if (index < 1 || index > static_cast<int>(values_.size()))
            throw StoreError("PostgreSQL: parameter " + std::to_string(index) + " out of range in " + sql_);
    }
    void Set(int index, std::string v, int format) {
        Check(index);
        values_[static_cast<std::size_t>(index - 1)] = std::move(v);
        formats_[static_cast<std::size_t>(index - 1)] = format;
    }
    // The bound values as libpq takes them.
    struct Params {
        std::vector<const char*> values;
        std::vector<int> lengths;
        explicit Params(const PgStatement& st) {
            for (const auto& v : st.values_) {
                values.push_back(v ? v->c_str() : nullptr);
                lengths.push_back(v ? static_cast<int>(v->size()) : 0);
            }
        }
    };

    PgConnection& c_;
    std::string sql_;
    std::string name_;
    std::uint64_t generation_ = 0;  // of the connection it was prepared on; 0: not yet
    std::vector<std::optional<std::string>> values_;
    std::vector<int> formats_;
    PGresult* res_ = nullptr;
    int row_ = -1;
    bool awaiting_ = false;  // sent; its rows come with the connection's next wait
    bool ran_ = false;       // run to its end without its rows: no rows until Reset
    int changes_ = 0;        // rows changed by its last run
    mutable std::unordered_map<int, std::string> decoded_;  // blobs of the current row
};

void IgnoreNotice(void*, const char*) {}

// Inside a transaction the connection is in libpq's pipeline mode: BEGIN, the write lock and every
// statement run to its end without its rows are sent and not waited for; the next statement whose rows
// are read, Changes(), Flush() or COMMIT sends a sync and reads every answer owed, in order. So a
// transaction costs one round trip for each time it needs an answer instead of one per statement. The
// server runs what was sent in order and skips the rest after a failure, which is reported at that wait.
class PgConnection final : public StoreConnection {
  public:
    explicit PgConnection(const String& conninfo) {
        // The caller's settings win over the time-out; the encoding is ours.
        const char* keys[] = {"connect_timeout", "dbname", "client_encoding", nullptr};
        const char* values[] = {"10", conninfo.c_str(), "UTF8", nullptr};
        conn_ = PQconnectdbParams(keys, values, 1);
        if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
            String message = conn_ ? Trimmed(PQerrorMessage(conn_)) : String("out of memory");
            PQfinish(conn_);
            conn_ = nullptr;
            throw StoreError("无法连接PostgreSQL数据库：" + message, StoreError::Kind::Lost);
        }
        PQsetNoticeProcessor(conn_, IgnoreNotice, nullptr);
    }
    ~PgConnection() override {
        cache_.clear();
        PQfinish(conn_);
    }

    StoreKind Kind() const override { return StoreKind::Postgres; }

    void Exec(std::string_view sql) override {
        // A text may hold several statements, which only the simple protocol takes: outside the pipeline.
        const bool pipelined = pipeline_;
        if (pipelined) {
            Wait();
            LeavePipeline();
        }
        EnsureConnected();
        ++roundTrips_;
        PGresult* res = PQexec(conn_, std::string(sql).c_str());
        Check(res);
        PQclear(res);
        if (pipelined) EnterPipeline();
    }

    StoreStatement& Prepare(std::string_view sql) override {
        auto it = cache_.find(std::string(sql));
        if (it == cache_.end()) {
            int params = 0;
            std::string text = NumberPlaceholders(sql, params);
            auto st = std::make_unique<PgStatement>(*this, std::move(text), params,
                                                    "kx" + std::to_string(cache_.size() + 1));
            it = cache_.emplace(std::string(sql), std::move(st)).first;
        }
        return *it->second;
    }

    int Changes() override {
        Wait();
        return changes_;
    }
    void Flush() override { Wait(); }
    std::uint64_t RoundTrips() const override { return roundTrips_; }

    void Begin(bool write) override {
        EnsureConnected();
        EnterPipeline();
        inTransaction_ = true;
        if (!write) {
            QueueText("BEGIN ISOLATION LEVEL REPEATABLE READ");
            return;
        }
        // Writers take one lock per schema, in turn, and then read committed: every statement after the
        // lock sees what the writer before committed. Serializable writers instead all met on the rows
        // every write touches (the stamp and change-mark counters) and failed one another under load.
        QueueText("BEGIN ISOLATION LEVEL READ COMMITTED");
        QueueText("SELECT pg_advisory_xact_lock(hashtext('kx write ' || current_schema()))");
    }
    void Commit() override {
        if (!pipeline_) {
            inTransaction_ = false;
            Exec("COMMIT");
            return;
        }
        try {
            QueueText("COMMIT");
            Wait();
        } catch (...) {
            Rollback();
            throw;
        }
        inTransaction_ = false;
        LeavePipeline();
    }
    void Rollback() noexcept override {
        inTransaction_ = false;
        if (pipeline_) {
            try {
                Wait();
            } catch (...) {
                // The transaction goes whatever failed in it.
            }
            Abandon();
            LeavePipeline();
        }
        if (PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) != PQTRANS_IDLE)
            PQclear(PQexec(conn_, "ROLLBACK"));
    }

    void BeginSchemaChange() override {
        // Read committed: every statement after the lock sees what the one that held it committed.
        Exec("BEGIN");
        inTransaction_ = true;
        try {
            Exec("SELECT pg_advisory_xact_lock(hashtext('kx schema ' || current_schema()))");
            Exec("CREATE TABLE IF NOT EXISTS schema_version(version BIGINT NOT NULL)");
        } catch (...) {
            Rollback();
            throw;
        }
    }

    std::int64_t SchemaVersion() override {
        StoreStatement& st = Prepare("SELECT MAX(version) FROM schema_version");
        std::int64_t v = st.Step() ? st.Int(0) : 0;
        st.Clear();
        return v;
    }
    void SetSchemaVersion(std::int64_t version) override {
        Exec("DELETE FROM schema_version");
        StoreStatement& st = Prepare("INSERT INTO schema_version(version) VALUES(?)");
        st.Bind(1, version);
        st.Step();
        st.Clear();
    }

    double LocalNow() override {
        StoreStatement& st = Prepare("SELECT EXTRACT(EPOCH FROM LOCALTIMESTAMP) / 86400.0 + 25569");
        st.Step();
        double v = st.Double(0);
        st.Clear();
        return v;
    }

    bool Pipelined() const { return pipeline_; }

    // Outside a transaction: runs the statement with its bound values and waits; its result is the
    // statement's until Reset.
    PGresult* Run(PgStatement& st) {
        EnsureConnected();
        if (st.generation_ != generation_) {
            ++roundTrips_;
            PGresult* res = PQprepare(conn_, st.name_.c_str(), st.sql_.c_str(),
                                      static_cast<int>(st.values_.size()), nullptr);
            Check(res);
            PQclear(res);
            st.generation_ = generation_;
        }
        const PgStatement::Params p(st);
        ++roundTrips_;
        PGresult* res = PQexecPrepared(conn_, st.name_.c_str(), static_cast<int>(p.values.size()),
                                       p.values.data(), p.lengths.data(), st.formats_.data(), 0);
        Check(res);
        NoteChanges(res, &st);
        return res;
    }

    // Inside a transaction: sends the statement (prepared first on this connection when it is new to
    // it). With keep its rows become its result at the next wait; without, only its failure counts.
    void Queue(PgStatement& st, bool keep) {
        EnsureConnected();
        if (st.generation_ != generation_) {
            if (!PQsendPrepare(conn_, st.name_.c_str(), st.sql_.c_str(), static_cast<int>(st.values_.size()),
                               nullptr))
                throw SendFailure();
            owed_.push_back({Owed::Prepare, &st});
            st.generation_ = generation_;
        }
        const PgStatement::Params p(st);
        if (!PQsendQueryPrepared(conn_, st.name_.c_str(), static_cast<int>(p.values.size()), p.values.data(),
                                 p.lengths.data(), st.formats_.data(), 0))
            throw SendFailure();
        owed_.push_back({keep ? Owed::Keep : Owed::Discard, &st});
        st.awaiting_ = keep;
        // A long run of statements without a wait (an import) is answered in bounded batches.
        if (owed_.size() >= kMaxOwed) Wait();
    }

    bool Owes(const PgStatement& st) const {
        return std::any_of(owed_.begin(), owed_.end(), [&](const Owed& o) { return o.st == &st; });
    }

    // The statement no longer wants the rows it was sent for.
    void Forget(PgStatement& st) {
        for (Owed& o : owed_)
            if (o.st == &st && o.what == Owed::Keep) o.st = nullptr;
        st.awaiting_ = false;
    }

    // Sends a sync and reads every answer owed, in order; throws the first failure among them.
    void Wait() {
        if (owed_.empty()) return;
        std::vector<Owed> owed;
        owed.swap(owed_);
        ++roundTrips_;
        if (!PQpipelineSync(conn_)) {
            for (Owed& o : owed)
                if (o.what == Owed::Keep && o.st) o.st->awaiting_ = false;
            throw SendFailure();
        }
        // The first failed result is kept and judged once everything is read: a server that ends the
        // connection sends its reason first, and the connection is seen to be gone only after it.
        PGresult* failed = nullptr;
        bool misread = false, lost = false;
        for (Owed& o : owed) {
            if (o.what == Owed::Keep && o.st) o.st->awaiting_ = false;
            if (lost) continue;
            PGresult* res = PQgetResult(conn_);
            const ExecStatusType status = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
            if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
                if (o.what != Owed::Prepare) NoteChanges(res, o.st);
                if (o.what == Owed::Keep && o.st) {
                    PQclear(o.st->res_);
                    o.st->res_ = res;
                    o.st->row_ = -1;
                    o.st->decoded_.clear();
                    res = nullptr;
                }
                PQclear(res);
            } else if (status == PGRES_PIPELINE_ABORTED) {
                PQclear(res);
            } else {
                if (o.what == Owed::Prepare) o.st->generation_ = 0;
                if (!failed && res)
                    failed = res;
                else
                    PQclear(res);
                // Without a result, or without the connection, what follows cannot be read in step.
                if (!res || PQstatus(conn_) != CONNECTION_OK) {
                    misread = !res;
                    lost = true;
                    continue;
                }
            }
            // Each command's answer ends with a null.
            while (PGresult* extra = PQgetResult(conn_)) PQclear(extra);
        }
        if (!lost) {
            PGresult* sync = PQgetResult(conn_);
            const bool synced = sync && PQresultStatus(sync) == PGRES_PIPELINE_SYNC;
            PQclear(sync);
            misread = !synced;
            lost = !synced;
        }
        if (lost) pipeline_ = false;  // the connection is made again, outside a pipeline
        if (failed || misread) throw Failure(failed);
    }

  private:
    struct Owed {
        enum What { Prepare, Discard, Keep } what;
        PgStatement* st;  // the statement; for Keep null when it no longer wants the rows
    };
    static constexpr std::size_t kMaxOwed = 256;

    static String Trimmed(const char* text) {
        String s = text ? text : "";
        while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
        return s;
    }

    void EnterPipeline() {
        if (PQpipelineStatus(conn_) == PQ_PIPELINE_OFF && !PQenterPipelineMode(conn_)) throw SendFailure();
        pipeline_ = true;
    }
    void LeavePipeline() noexcept {
        if (PQpipelineStatus(conn_) != PQ_PIPELINE_OFF) PQexitPipelineMode(conn_);
        pipeline_ = false;
    }
    // Drops what is owed without reading it (the connection is gone, or the transaction ends anyway).
    void Abandon() noexcept {
        for (Owed& o : owed_)
            if (o.what == Owed::Keep && o.st) o.st->awaiting_ = false;
        owed_.clear();
    }

    void QueueText(const char* sql) {
        if (!PQsendQueryParams(conn_, sql, 0, nullptr, nullptr, nullptr, nullptr, 0)) throw SendFailure();
        owed_.push_back({Owed::Discard, nullptr});
    }

    // The rows an INSERT, UPDATE or DELETE changed, for the connection and the statement that ran.
    void NoteChanges(PGresult* res, PgStatement* st) {
        const char* status = PQcmdStatus(res);
        for (const char* verb : {"INSERT", "UPDATE", "DELETE"})
            if (std::strncmp(status, verb, std::strlen(verb)) == 0) {
                changes_ = std::atoi(PQcmdTuples(res));
                if (st) st->changes_ = changes_;
            }
    }

    // Outside a transaction a broken connection is made again; inside one the transaction is lost.
    void EnsureConnected() {
        if (PQstatus(conn_) == CONNECTION_OK) return;
        Abandon();
        if (inTransaction_)
            throw StoreError("PostgreSQL数据库连接已断开，本次操作未完成，请重试", StoreError::Kind::Lost);
        LeavePipeline();
        PQreset(conn_);
        if (PQstatus(conn_) != CONNECTION_OK)
            throw StoreError("无法连接PostgreSQL数据库：" + Trimmed(PQerrorMessage(conn_)),
                             StoreError::Kind::Lost);
        LeavePipeline();
        ++generation_;  // the server forgot the prepared statements
    }

    // What a command that could not be sent means.
    StoreError SendFailure() {
        Abandon();
        return Failure(nullptr);
    }

    // The failure a result (or, without one, the connection) reports, telling apart what may be run
    // again and a lost connection. Takes the result.
    StoreError Failure(PGresult* res) {
        const char* field = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
        const String state = field ? field : "";
        String message = Trimmed(res ? PQresultErrorMessage(res) : PQerrorMessage(conn_));
        if (message.empty()) message = Trimmed(PQerrorMessage(conn_));
        PQclear(res);
        if (PQstatus(conn_) != CONNECTION_OK) {
            inTransaction_ = false;
            return StoreError("PostgreSQL数据库连接已断开，本次操作未完成，请重试（" + message + "）",
                              StoreError::Kind::Lost);
        }
        if (state == "40001" || state == "40P01")
            return StoreError("PostgreSQL: " + message, StoreError::Kind::Retry);
        return StoreError("PostgreSQL: " + message);
    }
    // Throws for a failed result.
    void Check(PGresult* res) {
        ExecStatusType status = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
        throw Failure(res);
    }

    PGconn* conn_ = nullptr;
    std::unordered_map<std::string, std::unique_ptr<PgStatement>> cache_;
    std::vector<Owed> owed_;
    std::uint64_t generation_ = 1;
    std::uint64_t roundTrips_ = 0;
    int changes_ = 0;
    bool inTransaction_ = false;
    bool pipeline_ = false;
};

bool PgStatement::Step() {
    if (ran_) return false;
    if (!res_) {
        if (!awaiting_ && c_.Pipelined()) c_.Queue(*this, true);
        if (awaiting_) {
            c_.Wait();
            if (!res_) throw StoreError("PostgreSQL: no answer to " + sql_);
        } else {
            res_ = c_.Run(*this);
        }
        row_ = -1;
    }
    decoded_.clear();
    if (row_ < PQntuples(res_)) ++row_;
    return row_ < PQntuples(res_);
}

void PgStatement::Run() {
    if (res_ || awaiting_ || !c_.Pipelined()) {
        while (Step()) {
        }
        return;
    }
    c_.Queue(*this, false);
    ran_ = true;
}

void PgStatement::Send() {
    if (!res_ && !awaiting_ && !ran_ && c_.Pipelined()) c_.Queue(*this, true);
}

int PgStatement::Changes() {
    if (c_.Owes(*this)) c_.Wait();
    return changes_;
}

void PgStatement::Reset() {
    if (awaiting_) c_.Forget(*this);
    PQclear(res_);
    res_ = nullptr;
    row_ = -1;
    ran_ = false;
    decoded_.clear();
}

}  // namespace

std::unique_ptr<StoreConnection> OpenPostgresConnection(const String& conninfo) {
    return std::make_unique<PgConnection>(conninfo);
}
