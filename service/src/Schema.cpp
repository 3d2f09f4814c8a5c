// The schema of each store as versioned steps. A step moves a database from the version before it to its
// own; both stores end at the same version, and a step added later is added to both lists.
#include "Schema.h"

#include "base/Numbers.h"

namespace {

// Versions must rise through the list, because MigrateStore runs it from front to back and takes
// the last entry as the newest. Editing a step does not reach a database that has already passed
// it; such a change needs a new step at the end. In step 2 the update trigger on settings names
// its columns and leaves out l_stamp, so writing the stamp does not count as another change. The
// seeding there works like this: pending settings 7 and 12 get stamps 7 and 12, the counter
// becomes 13, and the next pending insert takes 13 and leaves 14.
const std::vector<MigrationStep> kSqliteSteps = {
    {1, R"sql(
CREATE TABLE operators(
    id INTEGER PRIMARY KEY, code TEXT NOT NULL UNIQUE, name TEXT NOT NULL,
    salt BLOB NOT NULL, hash BLOB NOT NULL, iterations INTEGER NOT NULL);
CREATE TABLE account_sets(ztbh INTEGER PRIMARY KEY, name TEXT NOT NULL, type TEXT NOT NULL);
CREATE TABLE rights(
    operator_id INTEGER NOT NULL REFERENCES operators(id),
    ztbh INTEGER NOT NULL REFERENCES account_sets(ztbh),
    mask INTEGER NOT NULL, PRIMARY KEY(operator_id, ztbh)) WITHOUT ROWID;
CREATE TABLE function_rights(
    operator_id INTEGER NOT NULL REFERENCES operators(id), func TEXT NOT NULL,
    mask INTEGER NOT NULL, PRIMARY KEY(operator_id, func)) WITHOUT ROWID;
CREATE TABLE graded_funds(
    ztbh INTEGER NOT NULL REFERENCES account_sets(ztbh), fjjjdm TEXT NOT NULL, fjjjmc TEXT NOT NULL,
    PRIMARY KEY(ztbh, fjjjdm)) WITHOUT ROWID;
CREATE TABLE sys_params(
    fund_id INTEGER NOT NULL, name TEXT NOT NULL, value TEXT NOT NULL,
    PRIMARY KEY(fund_id, name)) WITHOUT ROWID;
CREATE TABLE dictionaries(
    name TEXT NOT NULL, code TEXT NOT NULL, label TEXT NOT NULL, seq INTEGER NOT NULL,
    PRIMARY KEY(name, code)) WITHOUT ROWID;
CREATE TABLE securities(
    l_zqnm INTEGER PRIMARY KEY, vc_zqdm TEXT NOT NULL, vc_isin TEXT, vc_zqmc TEXT NOT NULL,
    vc_scbm TEXT, l_sclb INTEGER NOT NULL, l_zqlb INTEGER NOT NULL);
CREATE TABLE shareholder_codes(
    fund_id INTEGER NOT NULL, vc_gddm TEXT NOT NULL, vc_gdmc TEXT,
    PRIMARY KEY(fund_id, vc_gddm)) WITHOUT ROWID;
CREATE TABLE trade_seats(vc_code TEXT PRIMARY KEY, vc_name TEXT) WITHOUT ROWID;
CREATE TABLE fund_seats(
    fund_id INTEGER NOT NULL, vc_xwbh TEXT NOT NULL REFERENCES trade_seats(vc_code),
    PRIMARY KEY(fund_id, vc_xwbh)) WITHOUT ROWID;
CREATE TABLE id_sequence(name TEXT PRIMARY KEY, next_id INTEGER NOT NULL) WITHOUT ROWID;
INSERT INTO id_sequence VALUES('dwjzgssz', 1), ('jtfs', 1);
CREATE TABLE issued_ids(l_id INTEGER PRIMARY KEY, operator_id INTEGER NOT NULL, d_time REAL NOT NULL);
CREATE TABLE settings(
    l_id INTEGER NOT NULL, slot INTEGER NOT NULL CHECK(slot IN (0, 1)),
    l_kind INTEGER NOT NULL CHECK(l_kind IN (1, 2)),
    l_ztbh INTEGER NOT NULL REFERENCES account_sets(ztbh), vc_fjjjdm TEXT NOT NULL,
    d_ksrq INTEGER NOT NULL, d_jsrq INTEGER NOT NULL, l_gslx INTEGER NOT NULL, l_jtts INTEGER NOT NULL,
    en_yqnhsyl REAL NOT NULL, vc_expression TEXT NOT NULL, l_dwjzgsid INTEGER NOT NULL,
    l_xgbz INTEGER NOT NULL CHECK(l_xgbz BETWEEN 0 AND 5), vc_llr TEXT, vc_fhr TEXT,
    d_xgsj REAL, d_fhsj REAL,
    PRIMARY KEY(l_id, slot)) WITHOUT ROWID;
CREATE INDEX settings_scope ON settings(l_kind, l_ztbh, d_ksrq);
CREATE INDEX settings_fund ON settings(l_kind, l_ztbh, vc_fjjjdm, d_ksrq);
CREATE TABLE accrual_methods(
    l_id INTEGER NOT NULL, slot INTEGER NOT NULL CHECK(slot IN (0, 1)), l_mainid INTEGER NOT NULL,
    l_bhxx INTEGER NOT NULL, vc_tjxx TEXT NOT NULL, en_min REAL NOT NULL,
    vc_tjsx TEXT NOT NULL, en_max REAL NOT NULL, l_bhsx INTEGER NOT NULL, vc_tjfw TEXT NOT NULL,
    l_bdsy INTEGER NOT NULL, en_bdsy REAL NOT NULL, en_tcbl REAL NOT NULL,
    PRIMARY KEY(l_id, slot)) WITHOUT ROWID;
CREATE INDEX accrual_main ON accrual_methods(l_mainid, slot);
CREATE TABLE formula_catalogue(
    l_id INTEGER PRIMARY KEY, l_gslx INTEGER NOT NULL, vc_name TEXT NOT NULL, vc_sql TEXT NOT NULL,
    vc_bz TEXT, seq INTEGER NOT NULL);
CREATE TABLE formula_params(
    l_formula INTEGER NOT NULL REFERENCES formula_catalogue(l_id), seq INTEGER NOT NULL,
    l_cslx INTEGER NOT NULL, vc_csdm TEXT NOT NULL, vc_csmc TEXT NOT NULL, vc_csnr TEXT,
    l_multi INTEGER NOT NULL, l_csgs INTEGER NOT NULL, PRIMARY KEY(l_formula, seq)) WITHOUT ROWID;
CREATE TABLE param_values(
    l_id INTEGER NOT NULL, slot INTEGER NOT NULL CHECK(slot IN (0, 1)), code_key TEXT NOT NULL,
    vc_csdm TEXT NOT NULL, vc_csz TEXT NOT NULL, l_ztbh INTEGER, vc_fjjjdm TEXT,
    PRIMARY KEY(l_id, slot, code_key)) WITHOUT ROWID;
CREATE TABLE audit_log(
    id INTEGER PRIMARY KEY AUTOINCREMENT, d_time REAL NOT NULL, operator_id INTEGER NOT NULL,
    method TEXT NOT NULL, l_id INTEGER, before TEXT, after TEXT);
CREATE TRIGGER audit_log_no_update BEFORE UPDATE ON audit_log
    BEGIN SELECT RAISE(ABORT, 'the audit log is append-only'); END;
CREATE TRIGGER audit_log_no_delete BEFORE DELETE ON audit_log
    BEGIN SELECT RAISE(ABORT, 'the audit log is append-only'); END;
)sql"},
    // Every pending version carries a stamp that changes whenever the version or anything it consists of
    // (its accrual methods, its formula parameters) changes; stamps are never reused, so a verify or an
    // undo naming the stamp it was shown cannot act on content it never saw. Triggers keep it, whichever
    // method writes.

    {2, R"sql(
ALTER TABLE settings ADD COLUMN l_stamp INTEGER NOT NULL DEFAULT 0;
INSERT INTO id_sequence VALUES('stamp', 1);
UPDATE settings SET l_stamp = l_id WHERE slot = 1;
UPDATE id_sequence SET next_id = (SELECT COALESCE(MAX(l_stamp), 0) + 1 FROM settings) WHERE name = 'stamp';
CREATE TRIGGER settings_stamp_insert AFTER INSERT ON settings WHEN NEW.slot = 1 BEGIN
    UPDATE settings SET l_stamp = (SELECT next_id FROM id_sequence WHERE name = 'stamp')
        WHERE l_id = NEW.l_id AND slot = 1;
    UPDATE id_sequence SET next_id = next_id + 1 WHERE name = 'stamp';
END;
CREATE TRIGGER settings_stamp_update AFTER UPDATE OF slot, l_kind, l_ztbh, vc_fjjjdm, d_ksrq, d_jsrq, l_gslx,
    l_jtts, en_yqnhsyl, vc_expression, l_dwjzgsid, l_xgbz, vc_llr ON settings WHEN NEW.slot = 1 BEGIN
    UPDATE settings SET l_stamp = (SELECT next_id FROM id_sequence WHERE name = 'stamp')
        WHERE l_id = NEW.l_id AND slot = 1;
    UPDATE id_sequence SET next_id = next_id + 1 WHERE name = 'stamp';
END;
CREATE TRIGGER accrual_stamp_insert AFTER INSERT ON accrual_methods WHEN NEW.slot = 1 BEGIN
    UPDATE settings SET l_stamp = (SELECT next_id FROM id_sequence WHERE name = 'stamp')
        WHERE l_id = NEW.l_mainid AND slot = 1;
    UPDATE id_sequence SET next_id = next_id + 1 WHERE name = 'stamp';
END;
CREATE TRIGGER accrual_stamp_update AFTER UPDATE ON accrual_methods WHEN OLD.slot = 1 OR NEW.slot = 1 BEGIN
    UPDATE settings SET l_stamp = (SELECT next_id FROM id_sequence WHERE name = 'stamp')
        WHERE l_id IN (OLD.l_mainid, NEW.l_mainid) AND slot = 1;
    UPDATE id_sequence SET next_id = next_id + 1 WHERE name = 'stamp';
END;
CREATE TRIGGER accrual_stamp_delete AFTER DELETE ON accrual_methods WHEN OLD.slot = 1 BEGIN
    UPDATE settings SET l_stamp = (SELECT next_id FROM id_sequence WHERE name = 'stamp')
        WHERE l_id = OLD.l_mainid AND slot = 1;
    UPDATE id_sequence SET next_id = next_id + 1 WHERE name = 'stamp';
END;
CREATE TRIGGER param_stamp_insert AFTER INSERT ON param_values WHEN NEW.slot = 1 BEGIN
    UPDATE settings SET l_stamp = (SELECT next_id FROM id_sequence WHERE name = 'stamp')
        WHERE l_id = NEW.l_id AND slot = 1;
    UPDATE id_sequence SET next_id = next_id + 1 WHERE name = 'stamp';
END;
CREATE TRIGGER param_stamp_update AFTER UPDATE ON param_values WHEN OLD.slot = 1 OR NEW.slot = 1 BEGIN
    UPDATE settings SET l_stamp = (SELECT next_id FROM id_sequence WHERE name = 'stamp')
        WHERE l_id IN (OLD.l_id, NEW.l_id) AND slot = 1;
    UPDATE id_sequence SET next_id = next_id + 1 WHERE name = 'stamp';
END;
CREATE TRIGGER param_stamp_delete AFTER DELETE ON param_values WHEN OLD.slot = 1 BEGIN
    UPDATE settings SET l_stamp = (SELECT next_id FROM id_sequence WHERE name = 'stamp')
        WHERE l_id = OLD.l_id AND slot = 1;
    UPDATE id_sequence SET next_id = next_id + 1 WHERE name = 'stamp';
END;
)sql"},
    // Administrators; operators and master data are disabled, never deleted (the audit log names them).

    {3, R"sql(
ALTER TABLE operators ADD COLUMN l_admin INTEGER NOT NULL DEFAULT 0;
ALTER TABLE operators ADD COLUMN l_disabled INTEGER NOT NULL DEFAULT 0;
ALTER TABLE account_sets ADD COLUMN l_disabled INTEGER NOT NULL DEFAULT 0;
ALTER TABLE graded_funds ADD COLUMN l_disabled INTEGER NOT NULL DEFAULT 0;
ALTER TABLE sys_params ADD COLUMN l_disabled INTEGER NOT NULL DEFAULT 0;
ALTER TABLE dictionaries ADD COLUMN l_disabled INTEGER NOT NULL DEFAULT 0;
ALTER TABLE securities ADD COLUMN l_disabled INTEGER NOT NULL DEFAULT 0;
ALTER TABLE shareholder_codes ADD COLUMN l_disabled INTEGER NOT NULL DEFAULT 0;
ALTER TABLE trade_seats ADD COLUMN l_disabled INTEGER NOT NULL DEFAULT 0;
ALTER TABLE fund_seats ADD COLUMN l_disabled INTEGER NOT NULL DEFAULT 0;
)sql"},
    // Issuing an ID clears the drafts older than a few days: found by their time, not by a pass over
    // every ID issued since.

    {4, R"sql(
CREATE INDEX issued_ids_time ON issued_ids(d_time);
)sql"},
    // The formula catalogue is master data too: its formulas and parameters are disabled, never deleted.

    {5, R"sql(
ALTER TABLE formula_catalogue ADD COLUMN l_disabled INTEGER NOT NULL DEFAULT 0;
ALTER TABLE formula_params ADD COLUMN l_disabled INTEGER NOT NULL DEFAULT 0;
)sql"},
    // The history of one record is read by its ID, not by a pass over the whole log.
    {6, R"sql(
CREATE INDEX audit_log_record ON audit_log(l_id, id);
)sql"},
    // The change mark counts the audit entries in the order their transactions commit: every entry
    // bumps the one row, so a writer that took a lower log ID cannot commit unseen behind a later one.
    {7, R"sql(
CREATE TABLE change_mark(id INTEGER PRIMARY KEY CHECK(id = 1), mark INTEGER NOT NULL);
INSERT INTO change_mark(id, mark) SELECT 1, COALESCE(MAX(id), 0) FROM audit_log;
CREATE TRIGGER audit_log_mark AFTER INSERT ON audit_log
    BEGIN UPDATE change_mark SET mark = mark + 1 WHERE id = 1; END;
)sql"},
    // The sessions of the service server, so that they outlive its process and every server on the store
    // shares them: a token is kept only as its SHA-256 (hex), with the times its limits count from
    // (seconds since 1970 by the server's clock).
    {8, R"sql(
CREATE TABLE sessions(
    token_sha256 TEXT PRIMARY KEY, operator_id INTEGER NOT NULL REFERENCES operators(id),
    created INTEGER NOT NULL, last_used INTEGER NOT NULL) WITHOUT ROWID;
CREATE INDEX sessions_operator ON sessions(operator_id);
)sql"},
    // An editor's parameter writes to a stored setting wait in the operator's draft of it, which his edit
    // of the setting applies in its own transaction (Formulas.cpp): a save cut before that changes
    // nothing of the setting.
    {9, R"sql(
CREATE TABLE param_drafts(
    l_id INTEGER NOT NULL, operator_id INTEGER NOT NULL, d_time REAL NOT NULL,
    PRIMARY KEY(l_id, operator_id)) WITHOUT ROWID;
CREATE INDEX param_drafts_time ON param_drafts(d_time);
CREATE TABLE param_draft_values(
    l_id INTEGER NOT NULL, operator_id INTEGER NOT NULL, code_key TEXT NOT NULL,
    vc_csdm TEXT NOT NULL, vc_csz TEXT NOT NULL, l_ztbh INTEGER, vc_fjjjdm TEXT,
    PRIMARY KEY(l_id, operator_id, code_key)) WITHOUT ROWID;
)sql"},
};

// PostgreSQL starts from the schema SQLite reached at version 5. Texts compare and sort by their bytes
// (collation "C"), as in SQLite, so that both stores answer in the same order; SQLite's INTEGER is
// BIGINT, REAL (day numbers with a time) DOUBLE PRECISION, BLOB BYTEA; SQLite's triggers are plpgsql
// functions.
const std::vector<MigrationStep> kPostgresSteps = {
    {5, R"sql(
CREATE TABLE operators(
    id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, code TEXT COLLATE "C" NOT NULL UNIQUE,
    name TEXT COLLATE "C" NOT NULL, salt BYTEA NOT NULL, hash BYTEA NOT NULL, iterations BIGINT NOT NULL,
    l_admin BIGINT NOT NULL DEFAULT 0, l_disabled BIGINT NOT NULL DEFAULT 0);
CREATE TABLE account_sets(
    ztbh BIGINT PRIMARY KEY, name TEXT COLLATE "C" NOT NULL, type TEXT COLLATE "C" NOT NULL,
    l_disabled BIGINT NOT NULL DEFAULT 0);
CREATE TABLE rights(
    operator_id BIGINT NOT NULL REFERENCES operators(id),
    ztbh BIGINT NOT NULL REFERENCES account_sets(ztbh),
    mask BIGINT NOT NULL, PRIMARY KEY(operator_id, ztbh));
CREATE TABLE function_rights(
    operator_id BIGINT NOT NULL REFERENCES operators(id), func TEXT COLLATE "C" NOT NULL,
    mask BIGINT NOT NULL, PRIMARY KEY(operator_id, func));
CREATE TABLE graded_funds(
    ztbh BIGINT NOT NULL REFERENCES account_sets(ztbh), fjjjdm TEXT COLLATE "C" NOT NULL,
    fjjjmc TEXT COLLATE "C" NOT NULL, l_disabled BIGINT NOT NULL DEFAULT 0, PRIMARY KEY(ztbh, fjjjdm));
CREATE TABLE sys_params(
    fund_id BIGINT NOT NULL, name TEXT COLLATE "C" NOT NULL, value TEXT COLLATE "C" NOT NULL,
    l_disabled BIGINT NOT NULL DEFAULT 0, PRIMARY KEY(fund_id, name));
CREATE TABLE dictionaries(
    name TEXT COLLATE "C" NOT NULL, code TEXT COLLATE "C" NOT NULL, label TEXT COLLATE "C" NOT NULL,
    seq BIGINT NOT NULL, l_disabled BIGINT NOT NULL DEFAULT 0, PRIMARY KEY(name, code));
CREATE TABLE securities(
    l_zqnm BIGINT PRIMARY KEY, vc_zqdm TEXT COLLATE "C" NOT NULL, vc_isin TEXT COLLATE "C",
    vc_zqmc TEXT COLLATE "C" NOT NULL, vc_scbm TEXT COLLATE "C", l_sclb BIGINT NOT NULL,
    l_zqlb BIGINT NOT NULL, l_disabled BIGINT NOT NULL DEFAULT 0);
CREATE TABLE shareholder_codes(
    fund_id BIGINT NOT NULL, vc_gddm TEXT COLLATE "C" NOT NULL, vc_gdmc TEXT COLLATE "C",
    l_disabled BIGINT NOT NULL DEFAULT 0, PRIMARY KEY(fund_id, vc_gddm));
CREATE TABLE trade_seats(
    vc_code TEXT COLLATE "C" PRIMARY KEY, vc_name TEXT COLLATE "C", l_disabled BIGINT NOT NULL DEFAULT 0);
CREATE TABLE fund_seats(
    fund_id BIGINT NOT NULL, vc_xwbh TEXT COLLATE "C" NOT NULL REFERENCES trade_seats(vc_code),
    l_disabled BIGINT NOT NULL DEFAULT 0, PRIMARY KEY(fund_id, vc_xwbh));
CREATE TABLE id_sequence(name TEXT COLLATE "C" PRIMARY KEY, next_id BIGINT NOT NULL);
INSERT INTO id_sequence VALUES('dwjzgssz', 1), ('jtfs', 1), ('stamp', 1);
CREATE TABLE issued_ids(l_id BIGINT PRIMARY KEY, operator_id BIGINT NOT NULL, d_time DOUBLE PRECISION NOT NULL);
CREATE INDEX issued_ids_time ON issued_ids(d_time);
CREATE TABLE settings(
    l_id BIGINT NOT NULL, slot BIGINT NOT NULL CHECK(slot IN (0, 1)),
    l_kind BIGINT NOT NULL CHECK(l_kind IN (1, 2)),
    l_ztbh BIGINT NOT NULL REFERENCES account_sets(ztbh), vc_fjjjdm TEXT COLLATE "C" NOT NULL,
    d_ksrq BIGINT NOT NULL, d_jsrq BIGINT NOT NULL, l_gslx BIGINT NOT NULL, l_jtts BIGINT NOT NULL,
    en_yqnhsyl DOUBLE PRECISION NOT NULL, vc_expression TEXT COLLATE "C" NOT NULL, l_dwjzgsid BIGINT NOT NULL,
    l_xgbz BIGINT NOT NULL CHECK(l_xgbz BETWEEN 0 AND 5), vc_llr TEXT COLLATE "C", vc_fhr TEXT COLLATE "C",
    d_xgsj DOUBLE PRECISION, d_fhsj DOUBLE PRECISION, l_stamp BIGINT NOT NULL DEFAULT 0,
    PRIMARY KEY(l_id, slot));
CREATE INDEX settings_scope ON settings(l_kind, l_ztbh, d_ksrq);
CREATE INDEX settings_fund ON settings(l_kind, l_ztbh, vc_fjjjdm, d_ksrq);
CREATE TABLE accrual_methods(
    l_id BIGINT NOT NULL, slot BIGINT NOT NULL CHECK(slot IN (0, 1)), l_mainid BIGINT NOT NULL,
    l_bhxx BIGINT NOT NULL, vc_tjxx TEXT COLLATE "C" NOT NULL, en_min DOUBLE PRECISION NOT NULL,
    vc_tjsx TEXT COLLATE "C" NOT NULL, en_max DOUBLE PRECISION NOT NULL, l_bhsx BIGINT NOT NULL,
    vc_tjfw TEXT COLLATE "C" NOT NULL, l_bdsy BIGINT NOT NULL, en_bdsy DOUBLE PRECISION NOT NULL,
    en_tcbl DOUBLE PRECISION NOT NULL, PRIMARY KEY(l_id, slot));
CREATE INDEX accrual_main ON accrual_methods(l_mainid, slot);
CREATE TABLE formula_catalogue(
    l_id BIGINT PRIMARY KEY, l_gslx BIGINT NOT NULL, vc_name TEXT COLLATE "C" NOT NULL,
    vc_sql TEXT COLLATE "C" NOT NULL, vc_bz TEXT COLLATE "C", seq BIGINT NOT NULL,
    l_disabled BIGINT NOT NULL DEFAULT 0);
CREATE TABLE formula_params(
    l_formula BIGINT NOT NULL REFERENCES formula_catalogue(l_id), seq BIGINT NOT NULL,
    l_cslx BIGINT NOT NULL, vc_csdm TEXT COLLATE "C" NOT NULL, vc_csmc TEXT COLLATE "C" NOT NULL,
    vc_csnr TEXT COLLATE "C", l_multi BIGINT NOT NULL, l_csgs BIGINT NOT NULL,
    l_disabled BIGINT NOT NULL DEFAULT 0, PRIMARY KEY(l_formula, seq));
CREATE TABLE param_values(
    l_id BIGINT NOT NULL, slot BIGINT NOT NULL CHECK(slot IN (0, 1)), code_key TEXT COLLATE "C" NOT NULL,
    vc_csdm TEXT COLLATE "C" NOT NULL, vc_csz TEXT COLLATE "C" NOT NULL, l_ztbh BIGINT,
    vc_fjjjdm TEXT COLLATE "C", PRIMARY KEY(l_id, slot, code_key));
CREATE TABLE audit_log(
    id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY, d_time DOUBLE PRECISION NOT NULL,
    operator_id BIGINT NOT NULL, method TEXT COLLATE "C" NOT NULL, l_id BIGINT, before TEXT COLLATE "C",
    after TEXT COLLATE "C");
CREATE FUNCTION audit_log_append_only() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    RAISE EXCEPTION 'the audit log is append-only';
END $$;
CREATE TRIGGER audit_log_no_update BEFORE UPDATE OR DELETE ON audit_log
    FOR EACH ROW EXECUTE FUNCTION audit_log_append_only();
CREATE TRIGGER audit_log_no_truncate BEFORE TRUNCATE ON audit_log
    FOR EACH STATEMENT EXECUTE FUNCTION audit_log_append_only();
-- The stamp of the pending version of settings a and b (the same setting, or the two ends of a move)
-- takes the next number.
CREATE FUNCTION stamp_pending(a BIGINT, b BIGINT) RETURNS void LANGUAGE plpgsql AS $$
BEGIN
    UPDATE settings SET l_stamp = (SELECT next_id FROM id_sequence WHERE name = 'stamp')
        WHERE l_id IN (a, b) AND slot = 1;
    UPDATE id_sequence SET next_id = next_id + 1 WHERE name = 'stamp';
END $$;
CREATE FUNCTION settings_stamp() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    PERFORM stamp_pending(NEW.l_id, NEW.l_id);
    RETURN NULL;
END $$;
CREATE TRIGGER settings_stamp_insert AFTER INSERT ON settings
    FOR EACH ROW WHEN (NEW.slot = 1) EXECUTE FUNCTION settings_stamp();
CREATE TRIGGER settings_stamp_update AFTER UPDATE OF slot, l_kind, l_ztbh, vc_fjjjdm, d_ksrq, d_jsrq, l_gslx,
    l_jtts, en_yqnhsyl, vc_expression, l_dwjzgsid, l_xgbz, vc_llr ON settings
    FOR EACH ROW WHEN (NEW.slot = 1) EXECUTE FUNCTION settings_stamp();
CREATE FUNCTION accrual_stamp() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP = 'INSERT' THEN
        PERFORM stamp_pending(NEW.l_mainid, NEW.l_mainid);
    ELSIF TG_OP = 'UPDATE' THEN
        PERFORM stamp_pending(OLD.l_mainid, NEW.l_mainid);
    ELSE
        PERFORM stamp_pending(OLD.l_mainid, OLD.l_mainid);
    END IF;
    RETURN NULL;
END $$;
CREATE TRIGGER accrual_stamp_insert AFTER INSERT ON accrual_methods
    FOR EACH ROW WHEN (NEW.slot = 1) EXECUTE FUNCTION accrual_stamp();
CREATE TRIGGER accrual_stamp_update AFTER UPDATE ON accrual_methods
    FOR EACH ROW WHEN (OLD.slot = 1 OR NEW.slot = 1) EXECUTE FUNCTION accrual_stamp();
CREATE TRIGGER accrual_stamp_delete AFTER DELETE ON accrual_methods
    FOR EACH ROW WHEN (OLD.slot = 1) EXECUTE FUNCTION accrual_stamp();
CREATE FUNCTION param_stamp() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP = 'INSERT' THEN
        PERFORM stamp_pending(NEW.l_id, NEW.l_id);
    ELSIF TG_OP = 'UPDATE' THEN
        PERFORM stamp_pending(OLD.l_id, NEW.l_id);
    ELSE
        PERFORM stamp_pending(OLD.l_id, OLD.l_id);
    END IF;
    RETURN NULL;
END $$;
CREATE TRIGGER param_stamp_insert AFTER INSERT ON param_values
    FOR EACH ROW WHEN (NEW.slot = 1) EXECUTE FUNCTION param_stamp();
CREATE TRIGGER param_stamp_update AFTER UPDATE ON param_values
    FOR EACH ROW WHEN (OLD.slot = 1 OR NEW.slot = 1) EXECUTE FUNCTION param_stamp();
CREATE TRIGGER param_stamp_delete AFTER DELETE ON param_values
    FOR EACH ROW WHEN (OLD.slot = 1) EXECUTE FUNCTION param_stamp();
)sql"},
    {6, R"sql(
CREATE INDEX audit_log_record ON audit_log(l_id, id);
)sql"},
    {7, R"sql(
CREATE TABLE change_mark(id BIGINT PRIMARY KEY CHECK(id = 1), mark BIGINT NOT NULL);
INSERT INTO change_mark(id, mark) SELECT 1, COALESCE(MAX(id), 0) FROM audit_log;
CREATE FUNCTION audit_log_mark() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    UPDATE change_mark SET mark = mark + 1 WHERE id = 1;
    RETURN NULL;
END $$;
CREATE TRIGGER audit_log_mark AFTER INSERT ON audit_log
    FOR EACH ROW EXECUTE FUNCTION audit_log_mark();
)sql"},
    {8, R"sql(
CREATE TABLE sessions(
    token_sha256 TEXT COLLATE "C" PRIMARY KEY, operator_id BIGINT NOT NULL REFERENCES operators(id),
    created BIGINT NOT NULL, last_used BIGINT NOT NULL);
CREATE INDEX sessions_operator ON sessions(operator_id);
)sql"},
    {9, R"sql(
CREATE TABLE param_drafts(
    l_id BIGINT NOT NULL, operator_id BIGINT NOT NULL, d_time DOUBLE PRECISION NOT NULL,
    PRIMARY KEY(l_id, operator_id));
CREATE INDEX param_drafts_time ON param_drafts(d_time);
CREATE TABLE param_draft_values(
    l_id BIGINT NOT NULL, operator_id BIGINT NOT NULL, code_key TEXT COLLATE "C" NOT NULL,
    vc_csdm TEXT COLLATE "C" NOT NULL, vc_csz TEXT COLLATE "C" NOT NULL, l_ztbh BIGINT,
    vc_fjjjdm TEXT COLLATE "C", PRIMARY KEY(l_id, operator_id, code_key));
)sql"},
};

}  // namespace

// Picks the step list for a store and returns a reference to it, so nothing is copied and the list
// lives as long as the program. Both lists are namespace-scope objects built at startup, so code
// that runs during the static initialization of another source file must not call this: the list
// might not be constructed yet. The lists differ in where they begin: an empty SQLite store runs
// versions 1 to 9, an empty PostgreSQL store runs 5 to 9, and both end at 9.
const std::vector<MigrationStep>& MigrationSteps(StoreKind kind) {
    // A kind other than Sqlite gets the PostgreSQL list, so a further store kind would need its
    // own branch here as well as its own list. The two are not interchangeable: the PostgreSQL
    // texts use plpgsql functions and identity columns, the SQLite ones WITHOUT ROWID tables and
    // RAISE inside triggers.
    return kind == StoreKind::Sqlite ? kSqliteSteps : kPostgresSteps;
}

// Brings the database to the newest version in its store's list: it opens a schema-change
// transaction, reads the recorded version, runs the steps above it in order, recording the version
// after each, and commits once at the end. On a database that is already current the loop skips
// the whole list and the commit closes a transaction in which no step ran, so calling this at each
// start is cheap. A database newer than the list is refused with an Exception before a step runs.
// Errors from a step are not caught here and reach the caller.
void MigrateStore(Database& db) {
    StoreConnection& c = db.Connection();
    // The kind comes from the open connection, so the SQL dialect chosen matches the store the
    // steps will run on. The reference stays valid for the whole call because the list is a
    // constant of the program.
    const auto& steps = MigrationSteps(c.Kind());
    // The transaction must be open before the version is read. PostgreSQL's BeginSchemaChange
    // takes an advisory lock for the schema and then creates schema_version if it is absent, and
    // SchemaVersion below needs that table. The lock also settles two programs starting together:
    // the second waits, and since the transaction is read committed, its later read sees the
    // version the first one committed and it skips those steps. With the version read first, both
    // could see 6 and both try to create change_mark.
    Transaction tx(db, Transaction::SchemaChange{});
    // A store without a recorded version reads as 0: on PostgreSQL MAX over an empty
    // schema_version is null, and Int turns null into 0. As 0 is below the first entry of both
    // lists, a new database runs its list from the start. The value is read once and stays the
    // starting point for the whole loop, even though the recorded version moves on with each step.
    const std::int64_t version = c.SchemaVersion();
    // The check has to come before the loop. If the database were at 10 and the list ended at 9,
    // the loop would skip all its entries and the commit would succeed, leaving this program to
    // work on a schema it does not know. Equal versions pass: 9 against 9 goes on and finds
    // nothing to do. Taking back() needs a list that is not empty, which holds for both.
    if (version > steps.back().Version)
        throw Exception("database schema version " + IntToStr(version) + " is newer than this program");
    // List order is the order of execution, and later steps build on earlier ones. In the SQLite
    // list, step 2 adds a column to the settings table made by step 1, and step 7 fills
    // change_mark from audit_log: a log whose highest ID is 40 starts the mark at 40 and the next
    // entry makes it 41, while an empty log starts it at 0.
    for (const MigrationStep& step : steps) {
        // A database at version 6 skips the entries up to 6 and runs 7, 8 and 9. The skip is what
        // keeps a step from running twice: the steps create their tables and indexes without IF
        // NOT EXISTS, and a second run of step 2 would add l_stamp again, so a repeat would fail
        // instead of doing nothing. It also lets the PostgreSQL list begin at 5, since gaps below
        // the first entry do not matter to this comparison.
        if (step.Version <= version) continue;
        // A step is one text holding several statements, which is why it is executed as a whole
        // and not prepared: PostgreSQL accepts a single command in a prepared statement. It runs
        // inside the transaction opened above, so a step must not contain BEGIN or COMMIT; a
        // COMMIT would make a half-finished migration permanent and, on PostgreSQL, release the
        // advisory lock early. Commands that refuse to run in a transaction, such as VACUUM or
        // CREATE INDEX CONCURRENTLY, cannot be used in a step either. Columns added to filled
        // tables need a default, as with l_disabled, whose 0 is given to the existing rows.
        db.Exec(step.Sql);
        // The version is recorded after its step has run, so the number stands for work already
        // done in this transaction. On PostgreSQL SetSchemaVersion deletes the old row before
        // inserting the new one, which leaves a single row: going from 6 to 9 writes 7, then 8,
        // then 9, and 9 is what remains for the next start to read.
        c.SetSchemaVersion(step.Version);
    }
    // One commit covers all steps and their version numbers, so other connections see either the
    // old schema with its old number or the new one with 9. If step 8 throws, this line is not
    // reached, and step 7 has not been committed either; the next attempt has to start again from
    // the version read above. Both stores allow this because their CREATE and ALTER statements
    // take part in transactions.
    tx.Commit();
}
