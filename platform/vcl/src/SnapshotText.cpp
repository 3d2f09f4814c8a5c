/*
 * Produces JSON text by appending to a string, without building a document first. The free
 * functions write single values and keys; SnapshotMembers collects the members of one object in
 * any order and writes them sorted. Finished values share one buffer, each located by offset and
 * length, while deferred ones are callbacks run during Write. A value's length is known only once
 * the next member begins or the writing starts, which is why both call Close first.
 */
#include "vcl/SnapshotText.h"

#include <charconv>

namespace json_text {

namespace {

// The length of the well-formed UTF-8 sequence at s[i] (RFC 3629: no overlong forms, no surrogates,
// nothing above U+10FFFF), or 0.
std::size_t SequenceAt(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    auto cont = [&](std::size_t k, unsigned char lo, unsigned char hi) {
        // A sequence cut off by the end of the text counts as malformed.
        if (i + k >= s.size()) return false;
        const auto c = static_cast<unsigned char>(s[i + k]);
        return c >= lo && c <= hi;
    };
    if (b >= 0xC2 && b <= 0xDF) return cont(1, 0x80, 0xBF) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        // The second byte has a narrower range after two lead bytes: E0 needs at least A0, or the
        // form is overlong, and ED at most 9F, or it is a surrogate. ED A0 80 therefore gives 0.
        const unsigned char lo = b == 0xE0 ? 0xA0 : 0x80, hi = b == 0xED ? 0x9F : 0xBF;
        return cont(1, lo, hi) && cont(2, 0x80, 0xBF) ? 3 : 0;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        const unsigned char lo = b == 0xF0 ? 0x90 : 0x80, hi = b == 0xF4 ? 0x8F : 0xBF;
        return cont(1, lo, hi) && cont(2, 0x80, 0xBF) && cont(3, 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
}

}  // namespace

void Quoted(std::string& out, std::string_view text) {
    // Remembered so that a partly written string can be taken back when malformed UTF-8 turns up.
    const std::size_t start = out.size();
    out += '"';
    // Bytes that need no escape are copied in whole runs. At an escape the run before it is
    // flushed, and the next run starts just after the escaped byte.
    std::size_t run = 0;  // start of the bytes not yet copied
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b >= 0x80) {
            const std::size_t n = SequenceAt(text, i);
            if (n == 0) {
                // dump() refuses it; its own message says where.
                out.resize(start);
                // For malformed UTF-8 dump() throws, and since out was cut back first, it is left
                // as it was before the call.
                out += nlohmann::json(std::string(text)).dump();
                return;
            }
            i += n;
            continue;
        }
        if (b >= 0x20 && b != '"' && b != '\\') {
            ++i;
            continue;
        }
        out.append(text.data() + run, i - run);
        switch (b) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\r':
                out += "\\r";
                break;
            default: {
                static const char kHex[] = "0123456789abcdef";
                const char escaped[] = {'\\', 'u', '0', '0', kHex[b >> 4], kHex[b & 0xF]};
                out.append(escaped, sizeof escaped);
                break;
            }
        }
        run = ++i;
    }
    out.append(text.data() + run, text.size() - run);
    out += '"';
}

void Int(std::string& out, std::int64_t v) {
    // Enough for the longest 64-bit value, 20 characters including a minus sign. to_chars adds no
    // terminator, so the length comes from the returned end.
    char buffer[24];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    out.append(buffer, static_cast<std::size_t>(end - buffer));
}

void Unsigned(std::string& out, std::uint64_t v) {
    char buffer[24];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    out.append(buffer, static_cast<std::size_t>(end - buffer));
}

void Double(std::string& out, double v) {
    // Rare in a snapshot: nlohmann's own shortest form, so that the text is the same.
    out += nlohmann::json(v).dump();
}

void Key(std::string& out, std::string_view key, bool& first) {
    if (!first) out += ',';
    first = false;
    Quoted(out, key);
    out += ':';
}

}  // namespace json_text

// Members store offsets, not pointers, because keys_ and values_ may move as they grow. The caller
// appends the value's text to the returned buffer before starting another member.
std::string& SnapshotMembers::Begin(std::string_view key) {
    Close();
    members_.push_back({static_cast<std::uint32_t>(keys_.size()), static_cast<std::uint32_t>(key.size()),
                        static_cast<std::uint32_t>(values_.size()), 0, -1});
    keys_.append(key);
    return values_;
}

void SnapshotMembers::Close() {
    // Deferred members have no text in values_ and are skipped. Calling this again is harmless, as
    // the length is simply computed anew.
    if (!members_.empty() && members_.back().later < 0)
        members_.back().valueLength = static_cast<std::uint32_t>(values_.size() - members_.back().value);
}

void SnapshotMembers::Later(std::string_view key, std::function<void(std::string&)> write) {
    Begin(key);
    // The index into later_ marks the member as deferred; a negative one means its text is in
    // values_.
    members_.back().later = static_cast<int>(later_.size());
    later_.push_back(std::move(write));
}

void SnapshotMembers::Write(std::string& out) {
    Close();
    // Mostly set in key order already: an insertion sort, stable, so that of equal keys the last set
    // comes last and is the one written.
    for (std::size_t i = 1; i < members_.size(); ++i) {
        // A copy, because the shifting below overwrites this slot.
        const Member m = members_[i];
        std::size_t j = i;
        while (j > 0 && KeyOf(members_[j - 1]) > KeyOf(m)) {
            members_[j] = members_[j - 1];
            --j;
        }
        members_[j] = m;
    }
    out += '{';
    bool first = true;
    for (std::size_t i = 0; i < members_.size(); ++i) {
        const Member& m = members_[i];
        // Equal keys are neighbours now, and each gives way to the one after it: for a, b, b only
        // the second b is written.
        if (i + 1 < members_.size() && KeyOf(members_[i + 1]) == KeyOf(m)) continue;
        json_text::Key(out, KeyOf(m), first);
        // The callback appends directly to out, and for children it leads to further Write calls
        // on other objects.
        if (m.later >= 0)
            later_[static_cast<std::size_t>(m.later)](out);
        else
            out.append(values_, m.value, m.valueLength);
    }
    out += '}';
}

std::string SnapshotMembers::Text() {
    std::string out;
    Write(out);
    return out;
}

nlohmann::json SnapshotMembers::Json() {
    return nlohmann::json::parse(Text());
}
