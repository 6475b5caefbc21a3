#include "emit/pov37/text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zem::pov37 {

// --- Numbers ----------------------------------------------------------------

void Pov37Numbers::operator()(TextCursor& line, double value, int decimals) const {
    if (std::isnan(value)) {
        line.add("0.000000");
    } else if (std::isinf(value)) {
        line.add(value > 0 ? "1e30" : "-1e30");
    } else if (std::fabs(value) < 1e15) {
        line.add_fixed(value, decimals);
    } else {
        // A double of 2^46 or more has no binary digits after the point
        // beyond the sixth, each of which is exactly six decimals: its
        // fixed-point text is the value itself.
        line.at = format_exponent(line.at, value, scene_decimals);
    }
}

double pov37_value(double value, int decimals) {
    if (std::isnan(value)) return 0;
    if (std::isinf(value)) return value > 0 ? 1e30 : -1e30;
    if (std::fabs(value) < 1e15) return fixed_value(value, decimals);
    char text[64];
    *format_exponent(text, value, scene_decimals) = '\0';
    return std::strtod(text, nullptr);
}

// --- Strings ----------------------------------------------------------------
//
// A String's bytes above 0x7F are taken as Windows-1252. The modeller ran on
// Windows: its text objects name TrueType fonts, which DOS never had, and a
// Windows program keeps what is typed into it in the system's ANSI code
// page, Windows-1252 in Western Europe and the Americas (a Latin-1 String
// reads the same, but for 0x80 to 0x9F, Latin-1's control codes). The 3.7
// text is UTF-8 throughout, comments included: a scene with a text object
// says "charset utf8" in its global settings, the one setting under which
// 3.7 shows such a character in a text object (measured: without it, or
// with ascii, each becomes a blank with a warning; sys is an error; and
// UTF-8 that is not well formed is decoded wrongly without a word). The
// five bytes that Windows-1252 leaves undefined become blanks, as control
// bytes do.

namespace {

// The characters of 0x80 to 0x9F; 0 where none is defined. From 0xA0 up
// Windows-1252 is Latin-1, whose characters are their bytes.
constexpr char16_t windows_1252_80_to_9f[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

bool is_above_ascii(char c) { return static_cast<unsigned char>(c) >= 0x80; }

}  // namespace

char16_t windows_1252_character(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0xA0 ? windows_1252_80_to_9f[byte - 0x80] : byte;
}

namespace {

// How many bytes a byte above 0x7F takes in UTF-8 (a blank for none).
std::size_t utf8_size(char c) {
    const char16_t character = windows_1252_character(c);
    return character == 0 ? 1 : character < 0x800 ? 2 : 3;
}

void add_utf8(TextCursor& line, char c) {
    const char16_t character = windows_1252_character(c);
    if (character == 0) {
        line.add_char(' ');
    } else if (character < 0x800) {
        line.add_char(static_cast<char>(0xC0 | character >> 6));
        line.add_char(static_cast<char>(0x80 | (character & 0x3F)));
    } else {
        line.add_char(static_cast<char>(0xE0 | character >> 12));
        line.add_char(static_cast<char>(0x80 | (character >> 6 & 0x3F)));
        line.add_char(static_cast<char>(0x80 | (character & 0x3F)));
    }
}

// 3.7 reads escapes in a text object's string: "\n" is a line break, "\q"
// and "\0" are errors ("Illegal escape sequence"). So every backslash of the
// string is written "\\", which 3.7 shows as one, and a quote "\"". 3.7
// holds at most 255 bytes of a string as written, a "\"" counting as one.
constexpr std::size_t longest_pov37_string = 255;

}  // namespace

template <class Add>
void add_in_utf8(TextCursor& line, std::string_view text, const Add& add) {
    if (std::none_of(text.begin(), text.end(), is_above_ascii)) {
        add(line, text);
        return;
    }
    LineBuffer form;
    add(form, text);
    for (const char c : form.view()) {
        if (is_above_ascii(c)) {
            add_utf8(line, c);
        } else {
            line.add_char(c);
        }
    }
}

void add_comment_in_utf8(TextCursor& line, std::string_view text) { add_in_utf8(line, text, add_comment); }
void add_quoted_in_utf8(TextCursor& line, std::string_view text) { add_in_utf8(line, text, add_quoted); }

bool add_text_string(TextCursor& line, std::string_view text) {
    line.add_char('"');
    std::size_t held = 0;
    for (const char c : text) {
        const std::size_t size = c == '\\' ? 2 : is_above_ascii(c) ? utf8_size(c) : 1;
        if (held + size > longest_pov37_string) {
            line.add_char('"');
            return false;
        }
        held += size;
        if (c == '\\') {
            line.add("\\\\");
        } else if (c == '"') {
            line.add("\\\"");
        } else if (is_above_ascii(c)) {
            add_utf8(line, c);
        } else {
            line.add_char(static_cast<unsigned char>(c) < 0x20 ? ' ' : c);
        }
    }
    line.add_char('"');
    return true;
}

// A drive or a folder of the modeller's machine (C:\MAPS\WOOD.GIF,
// ..\a.gif) exists on none of today's, and would let a file make the
// renderer read outside the scene's folders: the name is its last
// component, after the last '\', '/' or ':', which 3.7 looks for beside the
// scene and in its library path. 3.7 makes every character above 0x7F in a
// file name a blank, whatever the charset (measured: "u\xC3\xA9.png" is
// looked for as "u .png"), so that no such file can be opened: each such
// byte is written '_'. 3.7 reads a file name as it stands, but for a "\""
// that is a quote.
bool add_file_name(TextCursor& line, std::string_view name) {
    const std::size_t separator = name.find_last_of("\\/:");
    const std::string_view last = separator == std::string_view::npos ? name : name.substr(separator + 1);
    bool as_it_stands = last.size() == name.size();
    line.add_char('"');
    for (const char c : last) {
        if (c == '"') {
            line.add("\\\"");
        } else if (is_above_ascii(c)) {
            line.add_char('_');
            as_it_stands = false;
        } else {
            line.add_char(static_cast<unsigned char>(c) < 0x20 ? ' ' : c);
        }
    }
    line.add_char('"');
    return as_it_stands;
}

std::string identifier_text(std::string_view name) {
    LineBuffer line;
    add_identifier(line, name);
    std::string text(line.view());
    text.pop_back();  // the blank after it
    return text;
}

// --- The output -------------------------------------------------------------

void TextOut::put_text(std::string_view text, bool commented) {
    if (text.empty()) return;
    if (!commented) {
        put_unprefixed(text);
        at_line_start_ = text.back() == '\n';
        return;
    }
    {
        // Each line of the text begins with the mark of a comment.
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
            if (at_line_start_) put_unprefixed(not_in_pov37);
            put_unprefixed(text.substr(at, end - at));
            at_line_start_ = text[end - 1] == '\n';
            at = end;
        }
    }
}

void TextOut::put_unprefixed(std::string_view text) {
    if (text.size() > budget_) {
        flush();
        throw LimitReached{};
    }
    budget_ -= text.size();
    text_.append(text);
    if (text_.size() >= block_size) flush();
}

void TextOut::flush() {
    if (!text_.empty()) write_(text_);
    text_.clear();
}

}  // namespace zem::pov37
