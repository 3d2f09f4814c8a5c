#pragma once
// JSON text written straight into a string, byte for byte as nlohmann's dump() writes the same values
// (no spaces, text as UTF-8, members of an object ordered by key), and the members of one object
// gathered in any order. The snapshot is written with these instead of building a JSON tree first.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

namespace json_text {

// A JSON string, quoted and escaped. Text that is not UTF-8 throws as dump() does.
void Quoted(std::string& out, std::string_view text);
void Int(std::string& out, std::int64_t v);
void Unsigned(std::string& out, std::uint64_t v);
void Double(std::string& out, double v);
inline void Bool(std::string& out, bool v) {
    out += v ? "true" : "false";
}
inline void Null(std::string& out) {
    out += "null";
}
// "key": with the comma before it unless it is the first member (first is then cleared).
void Key(std::string& out, std::string_view key, bool& first);

// Any value: numbers, texts, booleans and null directly, anything else through nlohmann's own dump.
template <class T>
void Value(std::string& out, const T& v) {
    if constexpr (std::is_same_v<T, bool>)
        Bool(out, v);
    else if constexpr (std::is_same_v<T, std::nullptr_t>)
        Null(out);
    else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>)
        Int(out, v);
    else if constexpr (std::is_integral_v<T>)
        Unsigned(out, v);
    else if constexpr (std::is_floating_point_v<T>)
        Double(out, static_cast<double>(v));
    else if constexpr (std::is_convertible_v<const T&, std::string_view>)
        Quoted(out, std::string_view(v));
    else if constexpr (std::is_same_v<T, nlohmann::json>)
        out += v.dump();
    else
        out += nlohmann::json(v).dump();
}

}  // namespace json_text

// The members of one JSON object, set in any order and written ordered by key; setting a key again
// replaces its value, as assigning to a member of a JSON object does.
class SnapshotMembers {
  public:
    template <class T>
    void Set(std::string_view key, const T& value) {
        json_text::Value(Begin(key), value);
    }
    // A member whose value the caller appends to the answered text as JSON, before the next member.
    std::string& Raw(std::string_view key) { return Begin(key); }
    // A member written by write when the object is written (a large part, such as the children,
    // goes straight into the object's text).
    void Later(std::string_view key, std::function<void(std::string&)> write);

    // Appends {"key":value,...}.
    void Write(std::string& out);
    std::string Text();
    nlohmann::json Json();
    bool Empty() const { return members_.empty(); }

  private:
    struct Member {
        std::uint32_t key, keyLength, value, valueLength;
        int later;  // index in later_, or -1
    };
    std::string& Begin(std::string_view key);
    void Close();
    std::string_view KeyOf(const Member& m) const { return {keys_.data() + m.key, m.keyLength}; }

    std::string keys_, values_;
    std::vector<Member> members_;
    std::vector<std::function<void(std::string&)>> later_;
};
