/*
 * Appends JSON text to a string the caller owns, at two levels. The free functions each append one
 * string or number; JsonWriter calls them and puts the punctuation around them. Each key, value or
 * opening bracket first goes through separate(), which adds a comma if after_value_ is set, then
 * leaves the flag ready for the next call. That decision never looks at the text already written,
 * so the caller may empty the string between calls.
 */
#include "gltf/json.h"

#include <array>
#include <cassert>
#include <charconv>
#include <cmath>
#include <system_error>

namespace zem::gltf {

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence that starts at text[at], or 0
// when none does; then `subpart` is the length of the maximal subpart there
// (at least 1), which one U+FFFD replaces. The ranges of the second byte
// are those of the Unicode standard's table of well-formed sequences: they
// rule out overlong forms, the surrogates and code points past U+10FFFF.
std::size_t well_formed_length(std::string_view text, std::size_t at, std::size_t& subpart) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    // The second byte's usual range; four leads narrow it below. E0 80 fails as overlong, and ED
    // A0 fails because it would begin the surrogate U+D800.
    unsigned char second_low = 0x80, second_high = 0xBF;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) second_low = 0xA0;
        if (lead == 0xED) second_high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) second_low = 0x90;
        if (lead == 0xF4) second_high = 0x8F;
    } else {
        subpart = 1;  // a continuation byte alone, C0, C1 or F5..FF
        return 0;
    }
    std::size_t k = 1;
    // The size test comes before byte(k), so a sequence cut off by the end of the text is
    // ill-formed rather than read past. For F0 9F 98 41 the loop stops at k = 3: the subpart is 3
    // bytes and the 'A' is kept.
    for (; k < length && at + k < text.size(); ++k) {
        const unsigned char next = byte(k);
        const bool fits = k == 1 ? next >= second_low && next <= second_high : is_continuation(next);
        if (!fits) break;
    }
    if (k == length) return length;
    subpart = k;
    return 0;
}

void append_escaped(std::string& out, char c) {
    switch (c) {
    case '"': out.append("\\\""); return;
    case '\\': out.append("\\\\"); return;
    case '\b': out.append("\\b"); return;
    case '\f': out.append("\\f"); return;
    case '\n': out.append("\\n"); return;
    case '\r': out.append("\\r"); return;
    case '\t': out.append("\\t"); return;
    default: break;
    }
    constexpr std::string_view hex = "0123456789abcdef";
    const auto byte = static_cast<unsigned char>(c);
    assert(byte < 0x20);
    out.append("\\u00");
    out.push_back(hex[byte >> 4]);
    out.push_back(hex[byte & 0xF]);
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
    out.push_back('"');
    std::size_t at = 0;
    while (at < text.size()) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            if (byte < 0x20 || byte == '"' || byte == '\\') {
                append_escaped(out, text[at]);
            } else {
                out.push_back(text[at]);
            }
            ++at;
            continue;
        }
        std::size_t subpart = 0;
        const std::size_t length = well_formed_length(text, at, subpart);
        if (length > 0) {
            out.append(text.substr(at, length));
            at += length;
        } else {
            out.append(replacement);
            // At least 1, so the loop moves on even over bytes that start no sequence.
            at += subpart;
        }
    }
    out.push_back('"');
}

void append_json_number(std::string& out, double value) {
    assert(std::isfinite(value));
    std::array<char, 32> digits;  // the longest shortest form is 24 characters
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    assert(result.ec == std::errc());
    // to_chars writes no terminating zero; result.ptr marks the end of the digits.
    out.append(digits.data(), result.ptr);
}

void append_json_integer(std::string& out, std::uint64_t value) {
    // Enough for the largest value, 18446744073709551615, which has 20 digits.
    std::array<char, 20> digits;
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    assert(result.ec == std::errc());
    out.append(digits.data(), result.ptr);
}

void JsonWriter::separate() {
    if (after_value_) out_.push_back(',');
}

void JsonWriter::open(char bracket) {
    separate();
    out_.push_back(bracket);
    // The first item inside the bracket takes no comma.
    after_value_ = false;
}

void JsonWriter::close(char bracket) {
    out_.push_back(bracket);
    // The closed object or array is itself a value of whatever encloses it, so one flag serves at
    // any depth without a stack.
    after_value_ = true;
}

void JsonWriter::key(std::string_view name) {
    separate();
    out_.push_back('"');
    out_.append(name);
    out_.append("\":");
    // The value that follows the colon must not get a comma.
    after_value_ = false;
}

void JsonWriter::string(std::string_view text) {
    separate();
    append_json_string(out_, text);
    after_value_ = true;
}

void JsonWriter::number(double value) {
    separate();
    append_json_number(out_, value);
    after_value_ = true;
}

void JsonWriter::integer(std::uint64_t value) {
    separate();
    append_json_integer(out_, value);
    after_value_ = true;
}

void JsonWriter::boolean(bool value) {
    separate();
    out_.append(value ? "true" : "false");
    after_value_ = true;
}

}  // namespace zem::gltf
