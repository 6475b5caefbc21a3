// The text of each piece of scene text, in the layout of the format's era:
// a keyword and one blank, numbers with six decimals and one blank, vectors
// in angle brackets, colour components with three decimals, the tab-indented
// rows of a matrix, and the safe forms of Strings from the file.
//
// The emitter writes these pieces as it goes, or records them (see
// emit/scene_records.h) for the POV-Ray 3.7 profile, which writes them later
// with its own numbers: each composer takes the writer of its numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "emit/kinds.h"
#include "format/tokens.h"
#include "format/values.h"
#include "output/numbers.h"

namespace zem {

inline constexpr int scene_decimals = 6;   // "%.6lf"
inline constexpr int colour_decimals = 3;  // "%.3f"
inline constexpr std::size_t longest_number = max_fixed_chars(scene_decimals);

// The scene text's own numbers, as printf writes them; those with six
// decimals most often as the trace wrote them just before.
struct ExactNumbers {
    void operator()(TextCursor& line, double value, int decimals) const {
        if (decimals == scene_decimals) {
            line.add_recalled_fixed6(value);
        } else {
            line.add_fixed(value, decimals);
        }
    }
};

// Text that the emitter writes as it stands: the punctuation of lists, map
// entries, blocks and declarations. Only these; Strings from the file go
// through the safe forms below.
enum class Markup : std::uint8_t {
    line_end,            // "\n"
    separator,           // ","
    separator_line_end,  // ",\n"
    map_entry_open,      // "[ "
    map_entry_close,     // "] "
    arguments_open,      // "("
    arguments_close,     // ")"
    angle_open,          // "<"
    spaced_angle_open,   // "< "
    angle_close,         // ">"
    block_open,          // "{\n"
    block_close,         // "}\n"
    declaration_open,    // "#"
    declaration_close,   // "= \n"
};
inline constexpr std::string_view markup_texts[] = {
    "\n", ",", ",\n", "[ ", "] ", "(", ")", "<", "< ", ">", "{\n", "}\n", "#", "= \n",
};
static_assert(std::size(markup_texts) == static_cast<std::size_t>(Markup::declaration_close) + 1);
constexpr std::string_view markup_text(Markup markup) { return markup_texts[static_cast<std::size_t>(markup)]; }

// The longest text of a vector of `count` numbers.
constexpr std::size_t longest_vector(int count) { return 1 + static_cast<std::size_t>(count) * (longest_number + 2) + 2; }
inline constexpr std::size_t longest_vector4 = 2 + 4 * (longest_number + 1);
inline constexpr std::size_t longest_colour = 5 + 1 + 5 + 2 + 5 * (max_fixed_chars(colour_decimals) + 2) + 1;
inline constexpr std::size_t longest_matrix_row = 2 + 3 * (longest_number + 1) + 2;

// "<%.6lf, %.6lf, ...> "
template <class Numbers>
void add_vector(TextCursor& line, const double* values, int count, const Numbers& numbers) {
    line.add_char('<');
    for (int i = 0; i < count; ++i) {
        if (i > 0) line.add(", ");
        numbers(line, values[i], scene_decimals);
    }
    line.add("> ");
}

// "<%.6f,%.6f,%.6f,%.6f>": four numbers without blanks, and none after.
template <class Numbers>
void add_vector4(TextCursor& line, const double* values, const Numbers& numbers) {
    line.add_char('<');
    for (int i = 0; i < 4; ++i) {
        if (i > 0) line.add_char(',');
        numbers(line, values[i], scene_decimals);
    }
    line.add_char('>');
}

// "color rgbft <%.3f, %.3f, %.3f, %.3f, %.3f>", with no blank after it.
template <class Numbers>
void add_colour(TextCursor& line, const double* values, const Numbers& numbers) {
    line.add(keyword_name(kw_color));
    line.add_char(' ');
    line.add(keyword_name(kw_rgbft));
    line.add(" <");
    for (int i = 0; i < 5; ++i) {
        if (i > 0) line.add(", ");
        numbers(line, values[i], colour_decimals);
    }
    line.add_char('>');
}

// One of the four rows of a matrix, tab-indented; the first opens the
// bracket, the last closes it and leaves the line to be ended.
template <class Numbers>
void add_matrix_row(TextCursor& line, int row, const double* values, const Numbers& numbers) {
    line.add(row == 0 ? "\t<" : "\t ");
    for (int column = 0; column < 3; ++column) {
        if (column > 0) line.add_char(',');
        numbers(line, values[column], scene_decimals);
    }
    line.add(row == 3 ? ">" : ",\n");
}

// Safe forms for Strings from the file.
//
// "// %s\n", every byte below 0x20 written as a blank.
void add_comment(TextCursor& line, std::string_view text);
// "%s " for a name used as an identifier: every byte that is not an ASCII
// letter, digit or underscore written as "_".
void add_identifier(TextCursor& line, std::string_view name);
// "\"%s\"": every byte below 0x20 written as a blank, a double quote as \",
// and a run of backslashes that ends the text or stands before a double
// quote doubled, so that the closing quote is always ours.
void add_quoted(TextCursor& line, std::string_view text);

// Their lengths, worked out without writing them.
constexpr std::size_t comment_length(std::string_view text) { return 3 + text.size() + 1; }
constexpr std::size_t identifier_length(std::string_view name) { return name.size() + 1; }
std::size_t quoted_length(std::string_view text);
// The longest of the three for a String: a quoted text may double.
inline constexpr std::size_t longest_string_form = 2 + 2 * String::capacity + 1;

// The lengths of the numbers' pieces, as ExactNumbers writes them.
inline std::size_t numbers_length(const double* values, int count, int decimals) {
    std::size_t length = 0;
    for (int i = 0; i < count; ++i) length += fixed_length(values[i], decimals);
    return length;
}
inline std::size_t vector_length(const double* values, int count) {
    return 1 + numbers_length(values, count, scene_decimals) + 2 * static_cast<std::size_t>(count - 1) + 2;
}
inline std::size_t vector4_length(const double* values) { return 1 + numbers_length(values, 4, scene_decimals) + 3 + 1; }
inline std::size_t colour_length(const double* values) {
    return keyword_name(kw_color).size() + 1 + keyword_name(kw_rgbft).size() + 2 +
           numbers_length(values, 5, colour_decimals) + 4 * 2 + 1;
}
inline std::size_t matrix_row_length(int row, const double* values) {
    return 2 + numbers_length(values, 3, scene_decimals) + 2 + (row == 3 ? 1 : 2);
}

}  // namespace zem
