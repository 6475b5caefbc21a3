// JSON text for the glTF writer: strings that are always valid JSON and
// valid UTF-8 whatever bytes they are given, and numbers that read back as
// the values written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zem::gltf {

// Appends `text` to `out` as a JSON string, quotes included. `text` is any
// bytes (a name from a file): each ill-formed UTF-8 sequence becomes one
// U+FFFD per maximal subpart, as the Unicode standard recommends and the
// WHATWG decoder does (so "\xE2\x82" is one replacement, "\xC0\xAF" two).
// Well-formed UTF-8 passes through as it is, U+FFFD included. '"' and '\'
// are escaped, and so is every byte below 0x20: as \b \f \n \r \t where
// JSON has a short form, else as \u00XX.
void append_json_string(std::string& out, std::string_view text);

// Appends a finite double in the shortest form that reads back as the same
// double ("0.5", "1e+30", "-0"). A caller that writes a float32 value passes
// it widened to double, so that the text reads back as that float exactly.
// NaN and the infinities have no JSON form: the caller rules them out.
void append_json_number(std::string& out, double value);

// Appends an unsigned integer in decimal.
void append_json_integer(std::string& out, std::uint64_t value);

// Writes one JSON value as a sequence of calls, placing the commas and
// colons: begin_object, key, value, key, value, end_object. Keys are
// written as given and must be plain ASCII without quotes or backslashes
// (the glTF property names); string values go through append_json_string.
// It does not check that the calls nest: the writer that uses it is tested
// against a JSON parser.
class JsonWriter {
public:
    explicit JsonWriter(std::string& out) : out_(out) {}

    void begin_object() { open('{'); }
    void end_object() { close('}'); }
    void begin_array() { open('['); }
    void end_array() { close(']'); }
    void key(std::string_view name);
    void string(std::string_view text);
    void number(double value);
    void integer(std::uint64_t value);
    void boolean(bool value);

private:
    void separate();
    void open(char bracket);
    void close(char bracket);

    std::string& out_;
    bool after_value_ = false;  // the next value, key or opening needs a comma
};

}  // namespace zem::gltf
