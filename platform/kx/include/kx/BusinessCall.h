#pragma once
// The host framework's business call: a method name and a parameter text go to the business service
// that the host registered, and back come a status, a result and an error text.
#include "base/Text.h"
#include "base/Variant.h"
#include "data/Recordset.h"

// What the host registers to answer business calls. Texts of the text overload are code page 936
// bytes, those of the wide overload UTF-16; the result is a UTF-8 rowset XML text, a recordset object
// or Empty.
class IBusinessProvider {
  public:
    virtual ~IBusinessProvider() = default;
    virtual int CallText(const AnsiString& method, const AnsiString& params, Variant& result,
                         WideString& error) = 0;
    virtual int CallWide(const WideString& method, const WideString& params, Variant& result,
                         WideString& error) = 0;
};

// Not owned: whoever registers keeps the provider alive until it is cleared (nullptr).
IBusinessProvider* BusinessProvider();
void SetBusinessProvider(IBusinessProvider* provider);

// Status below 0 on failure with error set. Result and error are emptied first. Without a registered
// provider every call fails with kNoProviderStatus.
inline constexpr int kNoProviderStatus = -1;
int BussinessMethod(const AnsiString& method, const AnsiString& params, Variant& result, WideString& error);
int BussinessMethod(const WideString& method, const WideString& params, Variant& result, WideString& error);

// The recordset of a rowset XML text in code page 936, or nullptr when the text holds none.
RecordsetPtr XmlToRecordSet(const AnsiString& text);
