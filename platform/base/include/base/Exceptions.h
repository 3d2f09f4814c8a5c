#pragma once
// Exception classes of the platform. Handlers that show errors read Message().
#include <exception>
#include <string>

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const std::string& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// A text, number, date or variant that cannot be converted to the requested kind.
class EConvertError : public Exception {
    using Exception::Exception;
};
// A variant of a kind that cannot be used where it stands (array expected, wrong type cast, bad index).
class EVariantError : public EConvertError {
    using EConvertError::EConvertError;
};
// Index outside a list's bounds, duplicate where duplicates are refused.
class EListError : public Exception {
    using Exception::Exception;
};
// Dataset layer: field not found, dataset not active, operation on an empty dataset.
class EDatabaseError : public Exception {
    using Exception::Exception;
};
// Recordset layer: invalid filter or sort, position out of range, read of a deleted row.
class ERecordsetError : public Exception {
    using Exception::Exception;
};
// Component model: duplicate names, invalid names.
class EComponentError : public Exception {
    using Exception::Exception;
};
