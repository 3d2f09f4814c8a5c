// A fresh database of the service's for a benchmark: a SQLite file in the temporary folder, or, when
// KX_BENCH_PG holds a libpq conninfo, a schema of its own on that PostgreSQL server (dropped at the end).
#pragma once

#include <libpq-fe.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "base/Numbers.h"

inline void RemoveDb(const String& path) {
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
}

inline String DbPath(const char* name) {
    auto dir = std::filesystem::temp_directory_path() / "kx_service_bench";
    std::filesystem::create_directories(dir);
    String path = (dir / (String(name) + "_" + std::to_string(::getpid()) + ".db")).string();
    RemoveDb(path);
    return path;
}

// PostgreSQL only when KX_BENCH_PG names a server.
inline const char* PgConninfo() {
    const char* c = std::getenv("KX_BENCH_PG");
    return c && *c ? c : nullptr;
}

inline void PgExec(const String& sql) {
    PGconn* c = PQconnectdb(PgConninfo());
    PQsetNoticeProcessor(
        c, [](void*, const char*) {}, nullptr);
    PGresult* r = PQexec(c, sql.c_str());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    String error = PQerrorMessage(c);
    PQclear(r);
    PQfinish(c);
    if (!ok) throw std::runtime_error(error);
}

// PostgreSQL rows counted by a query of one value.
inline std::int64_t PgCount(const String& schema, const String& sql) {
    PGconn* c = PQconnectdb(PgConninfo());
    const String q = "SET search_path TO " + schema + "; " + sql;
    PGresult* r = PQexec(c, q.c_str());
    const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1;
    const std::int64_t n = ok ? std::atoll(PQgetvalue(r, 0, 0)) : -1;
    PQclear(r);
    PQfinish(c);
    return n;
}

// A fresh database of the service's: a SQLite file, or a schema of its own on PostgreSQL.
struct BenchStore {
    bool pg;
    String path, schema, spec;
    BenchStore(const char* name, bool postgres) : pg(postgres) {
        if (!pg) {
            path = DbPath(name);
            spec = path;
            return;
        }
        schema = String("kxbench_") + name + "_" + std::to_string(::getpid());
        PgExec("DROP SCHEMA IF EXISTS " + schema + " CASCADE; CREATE SCHEMA " + schema);
        spec = String("pg:") + PgConninfo() + " options='-csearch_path=" + schema + "'";
    }
    ~BenchStore() {
        if (pg)
            PgExec("DROP SCHEMA IF EXISTS " + schema + " CASCADE");
        else
            RemoveDb(path);
    }
};

