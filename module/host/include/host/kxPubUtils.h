#pragma once
// Utilities that several screens share: key and label lists from host dictionaries, shareholder codes,
// trading seats and securities; account system parameters; the accounting date; the host's shared
// display block; the skin hook for dialogs.
#include <cstdint>
#include <optional>

#include "base/DateTime.h"
#include "base/Exceptions.h"
#include "base/StringList.h"
#include "base/Text.h"
#include "base/Variant.h"
#include "vcl/Controls.h"

class TCustomForm;

// A failure of the operating system, with its error number.
class EOSError : public Exception {
  public:
    EOSError(int code, const String& message) : Exception(message), code_(code) {}
    int ErrorCode() const { return code_; }

  private:
    int code_;
};

// Each fill clears its lists (either may be null) and answers the number of rows; 0 when the call failed
// or gave nothing. Failures show the service's error text, when there is one, with the warning icon.
// Labels show "key_label" when showCode says so, or without it for "用户账套", "基金账套" and "管理账套".
int FillDictionary(const String& name, TStringList* keys, TStringList* labels,
                   std::optional<bool> showCode = std::nullopt);
int FillShareholderCodes(int fundId, TStringList* keys, TStringList* labels);
// Fund ID 0 or less: every trading seat; above 0: the seats of that account set.
int FillTradeSeats(int fundId, TStringList* keys, TStringList* labels);
int FillSecurities(const String& securityCategory, const String& marketCategory, TStringList* keys,
                   TStringList* labels);
// The label of one security row: the ISIN (or the code when it is empty) padded to 8 characters, the
// name, and the market in brackets.
String SecurityLabel(const String& isin, const String& code, const String& name, const Variant& marketCode,
                     const Variant& marketCategory);

// value starts as def and becomes the first column of the first row; the status of the call.
int GetSystemParam(int fundId, const String& name, const String& def, String& value);

// The database date plus AccountDateStep of [SysInfo] in the host's settings file, in whole days.
TDateTime GetAccountingDate();
// kxCommon's GetDatabaseDate, or now when the library or the function is missing.
TDateTime GetDatabaseDate();

// The host's block "GlobalMemoryVariantOf<handle>" (POSIX shared memory), opened when it exists and
// created otherwise; EOSError with the system's error when it can be neither or cannot be mapped.
// Mapping twice keeps the first view.
inline constexpr std::size_t kSharedDisplayBlockSize = 352;
String SharedDisplayBlockName(HWND hostApplication);
void MapSharedDisplayBlock(HWND hostApplication);
void UnmapSharedDisplayBlock();
bool SharedDisplayBlockMapped();
// Whether the last mapping created the block (no host had made it).
bool SharedDisplayBlockCreated();
// The 32-bit value at a byte offset of the block (the colours at 256, 260, 268 and 308); 0 when the
// block is not mapped or the offset is outside it.
std::int32_t SharedDisplayValue(int offset);

// kxSkin's SkinDialogForm, only when it exists and the shared display block is mapped.
void ApplyDialogSkin(TCustomForm* form, int flag);
