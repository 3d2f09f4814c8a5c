/*
 * Converts a call's method name and parameters from GBK or UTF-16 to UTF-8, then passes them with
 * the session to Call and returns its answer unchanged.
 */
#include "service/ServiceApi.h"

#include "base/Exceptions.h"

ServiceAnswer ServiceApi::CallText(const ServiceSession& session, const AnsiString& methodGbk,
                                   const AnsiString& paramsGbk) {
    String method, params;
    try {
        method = GbkToUtf8(methodGbk);
        params = GbkToUtf8(paramsGbk);
    } catch (const EConvertError& e) {
        // A conversion failure becomes a -1 answer with an empty Variant, and Call is not reached.
        return ServiceAnswer{-1, Variant(), "参数文本不是有效的GBK编码：" + e.Message()};
    }
    return Call(session, method, params);
}

ServiceAnswer ServiceApi::CallWide(const ServiceSession& session, const WideString& method,
                                   const WideString& params) {
    String m, p;
    try {
        m = Utf16ToUtf8(method);
        p = Utf16ToUtf8(params);
    } catch (const EConvertError& e) {
        return ServiceAnswer{-1, Variant(), "参数文本不是有效的UTF-16编码：" + e.Message()};
    }
    // Outside the try: an EConvertError thrown by Call itself is not reported as bad input
    // encoding.
    return Call(session, m, p);
}
