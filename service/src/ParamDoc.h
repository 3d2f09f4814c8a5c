#pragma once
// The parameter text of a business call: a root element whose attributes carry the parameters, and
// optionally character data (an expression, a formula text).
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "base/DateTime.h"
#include "base/Exceptions.h"
#include "base/Text.h"

// A refusal: the call answers Status and the message, and the transaction is rolled back.
class ServiceError : public Exception {
  public:
    explicit ServiceError(String message, int status = -1) : Exception(std::move(message)), status_(status) {}
    int Status() const { return status_; }

  private:
    int status_;
};

class ParamDoc {
  public:
    // Parses the text; `root` is the root element's name as the method expects it (compared without
    // regard to ASCII case when rootAnyCase), or empty for any. An empty text gives a document without
    // attributes when emptyAllowed. ServiceError otherwise.
    static ParamDoc Parse(std::string_view text, std::string_view root, bool emptyAllowed,
                          bool rootAnyCase = false);

    bool Has(std::string_view name) const { return attrs_.count(String(name)) != 0; }
    std::optional<String> Get(std::string_view name) const;
    String Text(std::string_view name) const;  // required
    String TextOr(std::string_view name, const String& fallback) const;
    std::int64_t Int(std::string_view name) const;                    // required, a whole number
    std::optional<std::int64_t> OptInt(std::string_view name) const;  // absent or empty: nothing
    double Number(std::string_view name) const;                       // required, a decimal number
    int Flag(std::string_view name) const;                            // required, 0 or 1
    TDateTime Date(std::string_view name) const;                      // required, a host date text, days only
    const String& CData() const { return cdata_; }

  private:
    std::unordered_map<String, String> attrs_;
    String cdata_;
};
