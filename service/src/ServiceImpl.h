#pragma once
// The inside of BusinessService: the connection, the call context and one handler per business method.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "ParamDoc.h"
#include "Store.h"
#include "data/Recordset.h"
#include "service/BusinessService.h"

// Kinds of settings; both share one ID sequence, so an ID names a setting whatever its kind.
enum : int { KindFormula = 1, KindSpecific = 2 };
// Record states.
enum : int {
    StateUnverified = 0,
    StateVerified = 1,
    StateAdded = 2,
    StateModified = 3,
    StateDeleted = 4,
    StateVoid = 5
};

// One version of a setting: slot 0 the verified (or only) version, slot 1 the pending change.
struct SettingVersion {
    int Slot = 0;
    int Kind = KindFormula;
    std::int64_t Ztbh = 0;
    String Fjjjdm;
    std::int64_t Ksrq = 0;  // day numbers
    std::int64_t Jsrq = 0;
    int Gslx = 1;
    std::int64_t Jtts = 0;
    double Yqnhsyl = 0;
    String Expression;
    std::int64_t Dwjzgsid = 0;
    int State = StateVerified;
    String Llr;
    String Fhr;
    std::int64_t Stamp = 0;  // of a pending version: changes with every change to it
};

struct SettingVersions {
    std::optional<SettingVersion> Base;
    std::optional<SettingVersion> Pending;
    bool Stored() const { return Base || Pending; }
    const SettingVersion& Newest() const { return Pending ? *Pending : *Base; }
    int State() const { return Newest().State; }
};

struct BusinessService::Impl {
    explicit Impl(std::unique_ptr<StoreConnection> connection) : db(std::move(connection)) {}

    Database db;
    std::mutex mutex;

    // The call under way.
    std::int64_t op = 0;
    String opText;
    String method;
    bool verifyOn = false;
    // The operator's rights on the enabled account sets, read at the start of a business call and
    // valid until its end (no handler that asks for rights changes them); absent outside a call.
    std::optional<std::unordered_map<std::int64_t, int>> rights;

    using Handler = ServiceAnswer (Impl::*)(const ParamDoc&);
    struct MethodInfo {
        std::string_view name;
        std::string_view root;  // empty: any root (documents that the host builds)
        bool write;
        bool emptyAllowed;
        Handler handler;
    };
    static const MethodInfo* FindMethod(std::string_view name);

    ServiceAnswer Dispatch(const ServiceSession& session, std::string_view method, std::string_view params);

    // Runs fn as one transaction; when the store reports a conflict with another connection (nothing of
    // the transaction stays), runs it again, a bounded number of times.
    template <class F>
    auto InTransaction(bool write, F&& fn) -> decltype(fn()) {
        for (int attempt = 1;; ++attempt) {
            try {
                Transaction tx(db, write);
                // A statement sent without waiting that failed before the call gave up on its own: its
                // failure is the call's, as it would have been had the call waited for it.
                auto run = [&]() -> decltype(fn()) {
                    try {
                        return fn();
                    } catch (const StoreError&) {
                        throw;
                    } catch (...) {
                        db.Connection().Flush();
                        throw;
                    }
                };
                if constexpr (std::is_void_v<decltype(fn())>) {
                    run();
                    tx.Commit();
                    return;
                } else {
                    auto result = run();
                    tx.Commit();
                    return result;
                }
            } catch (const StoreError& e) {
                if (e.ErrorKind() != StoreError::Kind::Retry) throw;
                WaitBeforeRetry(attempt, e);
            }
        }
    }
    // Throws when the attempts are used up.
    static void WaitBeforeRetry(int attempt, const StoreError& e);

    // Context and rules shared by the handlers.
    // The verify switch: the read, sent ahead with the call's other first reads, and its answer.
    Statement VerificationRead();
    static bool VerificationEnabled(Statement& read);
    void CheckClientVerify(const ParamDoc& p) const;
    int RightsOn(std::int64_t ztbh);  // -1: the operator may not use the account set
    void RequireUse(std::int64_t ztbh);
    void RequireRight(std::int64_t ztbh, int right, std::string_view action);
    void RequireGradedAccountSet(std::int64_t ztbh);
    std::int64_t NextId(std::string_view sequence);
    std::int64_t IssueSettingId();
    void RequireIssuedToMe(std::int64_t id);
    Statement IssuedRead(std::int64_t id);  // for RequireIssuedToMe, to be sent ahead
    void RequireIssuedToMe(std::int64_t id, Statement& issued);
    // What sits under an ID that no stored setting carries (an editor's draft) is its issuer's alone; an
    // ID never issued holds nothing.
    void RequireDraftReader(std::int64_t id);
    void Audit(std::int64_t id, const String& before, const String& after);
    // Both versions of a setting as the audit log keeps them, each with its fields, accrual methods and
    // formula parameters; empty when nothing is stored under the ID.
    // With versions, also the versions it read (all of it is one exchange with the store).
    String SettingAudit(std::int64_t id, SettingVersions* versions = nullptr);
    // The entry of a change to what a setting consists of: before (SettingAudit ahead of the change)
    // and the setting afterwards; a draft's change (nothing stored under the ID) logs the two notes.
    void AuditSetting(std::int64_t id, const String& before, const String& draftBefore,
                      const String& draftAfter);

    SettingVersions LoadVersions(std::int64_t id);
    Statement VersionsRead(std::int64_t id);  // the read of LoadVersions, to be sent ahead
    static SettingVersions ReadVersions(Statement& read);
    SettingVersions RequireStored(std::int64_t id);
    static void RequireStored(std::int64_t id, const SettingVersions& v);
    // A verify or undo that names the stamp of the pending version it was shown: refused with message
    // when the version changed since. Without a stamp the call acts on the current version.
    static void CheckStamp(const ParamDoc& p, const SettingVersion& pending, const char* message);
    int NewestSlot(std::int64_t id);  // 1 when a pending change exists, else 0 (also for loose IDs)
    // The slot a change to the setting (or to what it consists of) goes to, after the pending change was
    // created where the rules need one. Loose IDs (no stored setting) must have been issued to the caller.
    // v: the setting's versions as the call read them, with nothing written since.
    int WritableSlot(std::int64_t id, const SettingVersions& v, int right, std::string_view action);
    // The rules of WritableSlot without its effect: the slot the change would go to, and whether its
    // pending change has yet to be created.
    struct WritableTarget {
        int Slot;
        bool CreatesPending;
    };
    WritableTarget CheckWritable(std::int64_t id, const SettingVersions& v, int right,
                                 std::string_view action);
    // The operator's draft of the parameter values of a stored setting (Formulas.cpp). Opening it empty
    // starts a save afresh; otherwise a draft not yet started begins as the newest version's values.
    void OpenParamDraft(std::int64_t id, bool empty);
    // Puts the operator's draft, when he has one, into the slot's values and ends it.
    // found: the sent read of DraftRead.
    void ApplyParamDraft(std::int64_t id, int slot, Statement& found);
    Statement DraftRead(std::int64_t id);
    void CreatePending(std::int64_t id, int state);
    void WriteVersion(std::int64_t id, const SettingVersion& v, bool insert);
    // WriteVersion in two: the statement run (its answer may still be on the way), and the check that
    // it wrote the one row, which the caller makes once it has read what it needs next.
    Statement StartWriteVersion(std::int64_t id, const SettingVersion& v, bool insert);
    static void RequireWritten(Statement& write, std::int64_t id);
    // The other settings v's period overlaps: OverlapRead sends the read, CheckOverlap judges it.
    Statement OverlapRead(const SettingVersion& v, std::int64_t id);
    static void CheckOverlap(Statement& read, const SettingVersion& v);
    // The addition v (a batch's first day) stored under id by this operator and unchanged since.
    bool IsStoredAddition(std::int64_t id, const SettingVersion& v, bool batch);
    int CountAccruals(std::int64_t mainId, int slot);

    ServiceAnswer List(const ParamDoc& p, int kind);
    ServiceAnswer SaveSetting(const ParamDoc& p, int kind, bool add, bool batch);

    // Lookups and parameters.
    ServiceAnswer AccountGddmMapping(const ParamDoc&);
    ServiceAnswer PortSeatMappingList(const ParamDoc&);
    ServiceAnswer TradeSeatInfoList(const ParamDoc&);
    ServiceAnswer GetAccountSysParam(const ParamDoc&);
    ServiceAnswer StockList(const ParamDoc&);
    ServiceAnswer GetZtmcListTrade(const ParamDoc&);
    ServiceAnswer GetFjjjdm(const ParamDoc&);
    // Settings.
    ServiceAnswer GetDwjzgsszList(const ParamDoc& p) { return List(p, KindFormula); }
    ServiceAnswer GetTDDwjzgsszList(const ParamDoc& p) { return List(p, KindSpecific); }
    ServiceAnswer ViewItem(const ParamDoc&);
    ServiceAnswer AddItem(const ParamDoc& p) { return SaveSetting(p, KindFormula, true, false); }
    ServiceAnswer PLAddItem(const ParamDoc& p) { return SaveSetting(p, KindFormula, true, true); }
    ServiceAnswer EditItem(const ParamDoc& p) { return SaveSetting(p, KindFormula, false, false); }
    ServiceAnswer AddTDItem(const ParamDoc& p) { return SaveSetting(p, KindSpecific, true, false); }
    ServiceAnswer EditTDItem(const ParamDoc& p) { return SaveSetting(p, KindSpecific, false, false); }
    ServiceAnswer DelItem(const ParamDoc&);
    ServiceAnswer VerifyItem(const ParamDoc&);
    ServiceAnswer UndoItem(const ParamDoc&);
    // The pending changes the operator may verify: of account sets where he holds the verify right, made
    // by other operators, newest first.
    ServiceAnswer TodoList(const ParamDoc&);
    // The history of one setting from the audit log, one row per event, oldest first (History.cpp).
    ServiceAnswer History(const ParamDoc&);
    // A number that grows with every change committed to the data, by any connection to the file: a
    // screen re-reads its rows when it moved. Any logged-in operator's.
    ServiceAnswer ChangeMark(const ParamDoc&);
    ServiceAnswer GetId(const ParamDoc&);
    ServiceAnswer GetTDId(const ParamDoc&);
    // Accrual methods.
    ServiceAnswer JtfsCount(const ParamDoc&);
    ServiceAnswer CopyJtfs(const ParamDoc&);
    ServiceAnswer DelJtfsByMainId(const ParamDoc&);
    ServiceAnswer JtfsList(const ParamDoc&);
    ServiceAnswer JtfsItem(const ParamDoc&);
    ServiceAnswer AddJtfs(const ParamDoc& p) { return SaveJtfs(p, true); }
    ServiceAnswer EditJtfs(const ParamDoc& p) { return SaveJtfs(p, false); }
    ServiceAnswer SaveJtfs(const ParamDoc&, bool add);
    ServiceAnswer DelJtfs(const ParamDoc&);
    // Specific formulas.
    ServiceAnswer Catalogue(const ParamDoc&);
    ServiceAnswer CatalogueParams(const ParamDoc&);
    ServiceAnswer GetParamValue(const ParamDoc&);
    ServiceAnswer DelParamValues(const ParamDoc&);
    ServiceAnswer InsertParamValue(const ParamDoc&);
    ServiceAnswer DependentList(const ParamDoc&);

    // Administration (Admin.cpp).
    bool IsAdmin(std::int64_t id);
    void RequireAdmin();
    void RequireAnEnabledAdmin();
    std::int64_t InsertOperator(const String& code, const String& name, const String& password, bool admin);
    String OperatorAudit(std::int64_t id);
    String RightsAudit(std::int64_t id, bool functions);
    void StorePassword(std::int64_t id, const String& password);
    void ReplaceFunctionRights(std::int64_t id, const String& text);
    // Ends every server session of the operator (disabled, or his password set by someone else).
    void EndSessionsOf(std::int64_t id);
    ServiceAnswer GetOperatorList(const ParamDoc&);
    ServiceAnswer AddOperator(const ParamDoc&);
    ServiceAnswer EditOperator(const ParamDoc&);
    ServiceAnswer DisableOperator(const ParamDoc&);
    ServiceAnswer ResetOperatorPassword(const ParamDoc&);
    ServiceAnswer ChangeOwnPassword(const ParamDoc&);
    ServiceAnswer GetOperatorRights(const ParamDoc&);
    ServiceAnswer SetOperatorRights(const ParamDoc&);
    ServiceAnswer GetFunctionRights(const ParamDoc&);
    ServiceAnswer SetFunctionRights(const ParamDoc&);
    // Master data (MasterData.cpp): one handler for the list, add, edit, disable and import methods of
    // every table, told apart by the method's name.
    ServiceAnswer MasterData(const ParamDoc&);
};

// The caption of a record state (新增, 修改, 复核 ...).
const char* StateName(int state);

// An answer whose result is the text (a rowset).
ServiceAnswer TextAnswer(String xml);
// Latin letters in upper case, other bytes as they are.
String ToUpperAscii(String s);
// The characters of a UTF-8 text, as the length limits count them.
std::size_t CodePoints(std::string_view utf8);

// Checks of operator fields; ServiceError naming the field.
void CheckOperatorCode(const String& code);
void CheckOperatorName(const String& name);
void CheckNewPassword(const String& password);

// Result columns.
ColumnInfo IntColumn(const char* name);
ColumnInfo TextColumn(const char* name, int size = 0);
ColumnInfo NumericColumn(const char* name, int scale);
ColumnInfo DateColumn(const char* name);
String FormatDay(std::int64_t day);  // yyyy-mm-dd
