/*
 * Writes Strings from the file as comments, identifiers and quoted text that their own bytes
 * cannot break out of. quoted_length repeats the scan of add_quoted without writing, so a change
 * to the escaping must be made in both.
 */
#include "emit/scene_text.h"

namespace zem {

namespace {

bool is_identifier_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The cast matters where char is signed: bytes from 0x80 up would otherwise be negative and turn
// into blanks.
char blank_if_control(char c) { return static_cast<unsigned char>(c) < 0x20 ? ' ' : c; }

}  // namespace

void add_comment(TextCursor& line, std::string_view text) {
    line.add("// ");
    for (char c : text) line.add_char(blank_if_control(c));
    line.add_char('\n');
}

void add_identifier(TextCursor& line, std::string_view name) {
    for (char c : name) line.add_char(is_identifier_byte(c) ? c : '_');
    line.add_char(' ');
}

void add_quoted(TextCursor& line, std::string_view text) {
    line.add_char('"');
    std::size_t backslashes = 0;  // the run of backslashes just written
    for (char c : text) {
        if (c == '\\') {
            ++backslashes;
            line.add_char(c);
            continue;
        }
        if (c == '"') {
            // One backslash before a quote becomes two, then the escaped quote follows: four
            // characters for two.
            for (; backslashes > 0; --backslashes) line.add_char('\\');
            line.add("\\\"");
        } else {
            line.add_char(blank_if_control(c));
        }
        backslashes = 0;
    }
    for (; backslashes > 0; --backslashes) line.add_char('\\');
    line.add_char('"');
}

std::size_t quoted_length(std::string_view text) {
    std::size_t length = 2;
    std::size_t backslashes = 0;
    for (char c : text) {
        if (c == '\\') {
            ++backslashes;
            ++length;
            continue;
        }
        // Adds the doubled run and the escaped quote; the run itself is already counted.
        length += c == '"' ? backslashes + 2 : 1;
        backslashes = 0;
    }
    return length + backslashes;
}

}  // namespace zem
