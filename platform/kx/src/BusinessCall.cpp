/*
 * Routes business calls, as byte texts or wide texts, to the one registered provider, and turns
 * GBK rowset text into a recordset.
 */
#include "kx/BusinessCall.h"

#include "base/Exceptions.h"
#include "data/RowsetXml.h"

namespace {
// Not owned: nothing here deletes it, so it has to be cleared or replaced before the provider is
// destroyed.
IBusinessProvider* g_provider = nullptr;

const char16_t kNoProvider[] = u"没有注册业务服务";
}  // namespace

IBusinessProvider* BusinessProvider() {
    return g_provider;
}

void SetBusinessProvider(IBusinessProvider* provider) {
    g_provider = provider;
}

int BussinessMethod(const AnsiString& method, const AnsiString& params, Variant& result, WideString& error) {
    // Emptied before the provider check, so a reused variable keeps no earlier answer even when
    // the call fails here.
    result = Variant();
    error.clear();
    if (!g_provider) {
        error = kNoProvider;
        return kNoProviderStatus;
    }
    return g_provider->CallText(method, params, result, error);
}

int BussinessMethod(const WideString& method, const WideString& params, Variant& result, WideString& error) {
    result = Variant();
    error.clear();
    if (!g_provider) {
        error = kNoProvider;
        return kNoProviderStatus;
    }
    return g_provider->CallWide(method, params, result, error);
}

RecordsetPtr XmlToRecordSet(const AnsiString& text) {
    // Empty text and bytes that do not convert give nullptr instead of an exception.
    if (text.empty()) return nullptr;
    String utf8;
    try {
        utf8 = GbkToUtf8(text);
    } catch (const EConvertError&) {
        return nullptr;
    }
    return ReadRowsetXml(utf8, nullptr);
}
