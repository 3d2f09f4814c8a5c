/*
 * Gathers lookups that several screens share and manages the view of the host's shared display
 * block. The list fills get rows from the business service or from the kxCommon library and write
 * them as parallel key and label lists, where equal positions belong together. The display block
 * lives in one file-level record: mapping fills it, the value and skin functions depend on it, and
 * unmapping resets it. Until the block is mapped, colour values read as 0 and dialogs get no skin.
 */
#include "host/kxPubUtils.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/StrUtils.h"
#include "host/kxBusiness.h"
#include "kx/HostLibs.h"
#include "kx/KxIni.h"
#include "kx/LibProc.h"

namespace {

// Begin and end updating the lists that are given, also when an error passes.
class TListUpdate {
  public:
    // Either list may be null, which lets callers ask for keys or labels alone.
    TListUpdate(TStringList* a, TStringList* b) : a_(a), b_(b) {
        if (a_) a_->BeginUpdate();
        if (b_) b_->BeginUpdate();
    }
    ~TListUpdate() {
        if (b_) b_->EndUpdate();
        if (a_) a_->EndUpdate();
    }
    TListUpdate(const TListUpdate&) = delete;
    TListUpdate& operator=(const TListUpdate&) = delete;

  private:
    TStringList* a_;
    TStringList* b_;
};

void ClearLists(TStringList* keys, TStringList* labels) {
    if (keys) keys->Clear();
    if (labels) labels->Clear();
}

String TextOr(const Recordset& rs, const String& field, const String& fallback) {
    String v = FieldText(rs, field);
    return v.empty() ? fallback : v;
}

// One lookup call whose rows become keys and labels; 0 on failure (shown when there is an error text).
int FillFromCall(const String& method, const String& params, const String& failureTitle, TStringList* keys,
                 TStringList* labels, const String& keyField, const String& labelField) {
    TListUpdate update(keys, labels);
    // The lists are cleared before the call, so after a failure they are empty and do not show
    // rows of an earlier lookup.
    ClearLists(keys, labels);
    RecordsetPtr rs = CallRead(TCallWidth::Text, method, params, failureTitle, kFlagsWarning).Rows;
    if (!rs || rs->RecordCount() == 0) return 0;
    int n = 0;
    for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext(), ++n) {
        String key = FieldText(*rs, keyField);
        if (keys) keys->Add(key);
        // A row without a label shows its key, which keeps both lists equally long.
        if (labels) labels->Add(TextOr(*rs, labelField, key));
    }
    return n;
}

struct TDisplayBlock {
    int fd = -1;
    unsigned char* view = nullptr;
    bool created = false;
};
TDisplayBlock g_block;

// Takes the error number as an argument, because errno may already have been changed by the
// clean-up calls that come before the throw.
[[noreturn]] void RaiseLastError(int code) {
    throw EOSError(code, "系统错误，代码: " + std::to_string(code) + "。\n" + std::strerror(code));
}

}  // namespace

int FillDictionary(const String& name, TStringList* keys, TStringList* labels, std::optional<bool> showCode) {
    auto fill = GetLibProc<TFillDictionaryToItems>(kKxCommonLib, "FillDictionaryToItems");
    if (!fill) return 0;
    int n;
    {
        TListUpdate update(keys, labels);
        n = fill(name, keys, labels);
    }
    // A negative count from the library is a failure and is reported as 0, like an empty
    // dictionary.
    if (n <= 0) return n < 0 ? 0 : n;
    bool codes =
        showCode.has_value() ? *showCode : (name == "用户账套" || name == "基金账套" || name == "管理账套");
    if (codes && keys && labels) {
        TListUpdate update(nullptr, labels);
        // The library's count is not relied on alone: the smallest of the three numbers keeps the
        // index inside both lists.
        const int count = std::min({n, keys->Count(), labels->Count()});
        // For example, key "1001" with label "A" becomes "1001_A".
        for (int i = 0; i < count; ++i) labels->SetStrings(i, (*keys)[i] + "_" + (*labels)[i]);
    }
    return n;
}

int FillShareholderCodes(int fundId, TStringList* keys, TStringList* labels) {
    return FillFromCall("Account_GDDM_Mapping", ParamTemplate("<param FundID=\"%d\"/>", {fundId}),
                        "获取股东代码", keys, labels, "vc_gddm", "vc_gdmc");
}

int FillTradeSeats(int fundId, TStringList* keys, TStringList* labels) {
    // Without an account set the call takes no parameters and reads other columns than the mapping
    // of a single account set does.
    if (fundId <= 0)
        return FillFromCall("TradeSeat_Info_List", String(), "获取交易席位", keys, labels, "VC_CODE",
                            "VC_NAME");
    return FillFromCall("Port_Seat_Mapping_List", ParamTemplate("<param FundID=\"%d\"/>", {fundId}),
                        "获取账套的交易席位", keys, labels, "VC_XWBH", "VC_XWMC");
}

String SecurityLabel(const String& isin, const String& code, const String& name, const Variant& marketCode,
                     const Variant& marketCategory) {
    String label = isin.empty() ? code : isin;
    // A code such as "600000" gets two spaces before the name, while a 12-character ISIN is
    // followed by the name directly.
    if (label.size() < 8) label.append(8 - label.size(), ' ');
    label += name;
    // The market code wins when there is one; the category is used only without it, so category
    // "1" then gives "(SH)", and an unlisted category appears as it is.
    if (!marketCode.IsNull() && !marketCode.IsEmpty()) return label + "(" + VarToStr(marketCode) + ")";
    String category = VarToStr(marketCategory);
    if (category == "1") return label + "(SH)";
    if (category == "2") return label + "(SZ)";
    if (category == "3") return label + "(YH)";
    return label + "(" + category + ")";
}

int FillSecurities(const String& securityCategory, const String& marketCategory, TStringList* keys,
                   TStringList* labels) {
    TListUpdate update(keys, labels);
    ClearLists(keys, labels);
    RecordsetPtr rs =
        CallRead(TCallWidth::Text, "Stock_List",
                 ParamTemplate("<param ZQLB=\"%s\" SCLB=\"%s\"/>", {securityCategory, marketCategory}),
                 "获取证券列表", kFlagsWarning)
            .Rows;
    if (!rs || rs->RecordCount() == 0) return 0;
    // The two market columns are looked up once, before the loop, since their positions are the
    // same for every row.
    const int scbm = rs->ColumnIndex("vc_scbm"), sclb = rs->ColumnIndex("l_sclb");
    int n = 0;
    for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext(), ++n) {
        if (keys) keys->Add(FieldText(*rs, "l_zqnm"));
        if (labels)
            labels->Add(SecurityLabel(FieldText(*rs, "vc_isin"), FieldText(*rs, "vc_zqdm"),
                                      FieldText(*rs, "vc_zqmc"),
                                      rs->IsNull(scbm) ? Variant::Null() : rs->Value(scbm),
                                      rs->IsNull(sclb) ? Variant::Null() : rs->Value(sclb)));
    }
    return n;
}

int GetSystemParam(int fundId, const String& name, const String& def, String& value) {
    // Set first, so the caller has a usable value even when the call fails or returns no rows.
    value = def;
    TBusinessAnswer a =
        CallBusiness(TCallWidth::Text, "Get_Account_SysParam",
                     ParamTemplate("<Param FundID=\"%d\" Param=\"%s\" Default=\"%s\" Desc=\"\"/>",
                                   {fundId, UpperCase(name), def}));
    if (a.Failed()) {
        ShowTitled(a.Error, "获取参数", kFlagsWarning);
        return a.Status;
    }
    RecordsetPtr rs = ResultRecordset(a);
    if (rs && rs->RecordCount() > 0 && rs->ColumnCount() > 0) {
        rs->MoveFirst();
        // A null in the first row gives the empty text, not the default; the default stays only
        // when there is no row or column.
        value = rs->IsNull(0) ? String() : VarToStr(rs->Value(0));
    }
    return a.Status;
}

TDateTime GetDatabaseDate() {
    auto get = GetLibProc<TGetDatabaseDate>(kKxCommonLib, "GetDatabaseDate");
    return get ? TDateTime(get()) : Now();
}

TDateTime GetAccountingDate() {
    int step = TkxIniFile(IniFilename()).ReadInteger("SysInfo", "AccountDateStep", 0);
    // The step may be negative: with -1, 5 March 14:30 becomes 4 March, and DateOf drops the time
    // of day.
    return DateOf(GetDatabaseDate() + static_cast<double>(step));
}

String SharedDisplayBlockName(HWND hostApplication) {
    return "/GlobalMemoryVariantOf" + std::to_string(hostApplication);
}

void MapSharedDisplayBlock(HWND hostApplication) {
    // A present mapping is kept even when the handle is a different one; to change blocks,
    // UnmapSharedDisplayBlock has to be called first.
    if (g_block.fd >= 0) return;
    const String name = SharedDisplayBlockName(hostApplication);
    bool created = false;
    int fd = shm_open(name.c_str(), O_RDWR, 0600);
    if (fd < 0 && errno == ENOENT) {
        // O_EXCL makes this fail when another process created the block after the first attempt,
        // so the created flag is set only for the real creator.
        fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        if (fd >= 0) {
            created = true;
            // A new shared memory object has length 0 and must be given its size before it can be
            // used through a mapping.
            if (ftruncate(fd, kSharedDisplayBlockSize) != 0) {
                // Saved at once, because close and shm_unlink can overwrite errno.
                int code = errno;
                close(fd);
                // The name is removed again, so that a later attempt does not find an unusable
                // block of length 0.
                shm_unlink(name.c_str());
                RaiseLastError(code);
            }
        } else if (errno == EEXIST) {
            fd = shm_open(name.c_str(), O_RDWR, 0600);  // another module made it meanwhile
        }
    }
    if (fd < 0) RaiseLastError(errno);
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        int code = errno;
        close(fd);
        RaiseLastError(code);
    }
    if (st.st_size < static_cast<off_t>(kSharedDisplayBlockSize)) {
        // A shorter block would fault on reading the colours.
        close(fd);
        RaiseLastError(EINVAL);
    }
    // With MAP_SHARED, colours the host changes later appear in this view without mapping again.
    void* view = mmap(nullptr, kSharedDisplayBlockSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) {
        int code = errno;
        close(fd);
        RaiseLastError(code);
    }
    // Assigned only after every step has succeeded, so a failure leaves the record in its unmapped
    // state.
    g_block = {fd, static_cast<unsigned char*>(view), created};
}

void UnmapSharedDisplayBlock() {
    // Both parts are checked, so calling this without a mapping, or twice, does nothing. The named
    // block itself stays for other processes.
    if (g_block.view) munmap(g_block.view, kSharedDisplayBlockSize);
    if (g_block.fd >= 0) close(g_block.fd);
    g_block = {};
}

bool SharedDisplayBlockMapped() {
    return g_block.view != nullptr;
}

bool SharedDisplayBlockCreated() {
    return g_block.created;
}

std::int32_t SharedDisplayValue(int offset) {
    // Four bytes have to fit: 348 is the last offset that is read, and 349 already answers 0.
    if (!g_block.view || offset < 0 || offset + 4 > static_cast<int>(kSharedDisplayBlockSize)) return 0;
    std::int32_t v;
    // Copied byte by byte because the offset need not be a multiple of 4.
    std::memcpy(&v, g_block.view + offset, sizeof v);
    return v;
}

void ApplyDialogSkin(TCustomForm* form, int flag) {
    auto skin = GetLibProc<TSkinDialogForm>(kKxSkinLib, "SkinDialogForm");
    if (skin && SharedDisplayBlockMapped()) skin(form, flag);
}
