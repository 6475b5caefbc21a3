// The pieces of scene text, in the layout of the format's era: a keyword
// and one blank, numbers with six decimals and one blank, vectors in angle
// brackets, colour components with three decimals, the tab-indented rows
// of a matrix, the punctuation of lists and blocks, and the safe forms of
// Strings from the file.
//
// Each piece is the one place where its text and its length are told:
//
//   longest    at most how many characters its text takes, whatever its
//              numbers (the room to make it in)
//   length()   how many it takes with the scene text's own numbers: what
//              it is charged against the output budget, whether it is
//              written at once or recorded in the scene's tree
//   put(line, numbers)
//              its text, each number written by `numbers` (ExactNumbers
//              below, or the POV-Ray 3.7 profile's own)
//   ends_line  whether its text ends a line of the scene text
//
// The scene writers (emit/scene_writer.h) write pieces, or record them; the
// profile writes recorded pieces with its own numbers.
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

// The lengths of numbers as ExactNumbers writes them.
inline std::size_t numbers_length(const double* values, int count, int decimals) {
    std::size_t length = 0;
    for (int i = 0; i < count; ++i) length += fixed_length(values[i], decimals);
    return length;
}

// A keyword, or another word of the scene language, and one blank after it
// unless it is bare.
struct WordPiece {
    std::string_view word;
    bool blank = true;

    std::size_t longest() const { return word.size() + 1; }
    std::size_t length() const { return word.size() + (blank ? 1 : 0); }
    template <class Numbers>
    void put(TextCursor& line, const Numbers&) const {
        line.add(word);
        if (blank) line.add_char(' ');
    }
    static constexpr bool ends_line = false;
};

// "%.6lf ": a number and one blank.
struct NumberPiece {
    double value;

    static constexpr std::size_t longest = longest_number + 1;
    std::size_t length() const { return fixed_length(value, scene_decimals) + 1; }
    template <class Numbers>
    void put(TextCursor& line, const Numbers& numbers) const {
        numbers(line, value, scene_decimals);
        line.add_char(' ');
    }
    static constexpr bool ends_line = false;
};

// "%d ": a Word as a signed number, and one blank.
struct IntegerPiece {
    std::int16_t value;

    static constexpr std::size_t longest = max_int_chars + 1;
    std::size_t length() const { return int_length(value) + 1; }
    template <class Numbers>
    void put(TextCursor& line, const Numbers&) const {
        line.add_int(value);
        line.add_char(' ');
    }
    static constexpr bool ends_line = false;
};

// "<%.6lf, %.6lf, %.6lf> ", or of two numbers: a vector.
struct VectorPiece {
    const double* values;
    int count;  // 3, or 2 for a DVector_UV

    static constexpr std::size_t longest = 1 + 3 * (longest_number + 2) + 2;
    std::size_t length() const {
        return 1 + numbers_length(values, count, scene_decimals) + 2 * static_cast<std::size_t>(count - 1) + 2;
    }
    template <class Numbers>
    void put(TextCursor& line, const Numbers& numbers) const {
        line.add_char('<');
        for (int i = 0; i < count; ++i) {
            if (i > 0) line.add(", ");
            numbers(line, values[i], scene_decimals);
        }
        line.add("> ");
    }
    static constexpr bool ends_line = false;
};

// "<%.6f,%.6f,%.6f,%.6f>": four numbers without blanks, and none after.
struct Vector4Piece {
    const double* values;

    static constexpr std::size_t longest = 2 + 4 * (longest_number + 1);
    std::size_t length() const { return 1 + numbers_length(values, 4, scene_decimals) + 3 + 1; }
    template <class Numbers>
    void put(TextCursor& line, const Numbers& numbers) const {
        line.add_char('<');
        for (int i = 0; i < 4; ++i) {
            if (i > 0) line.add_char(',');
            numbers(line, values[i], scene_decimals);
        }
        line.add_char('>');
    }
    static constexpr bool ends_line = false;
};

// "color rgbft <%.3f, %.3f, %.3f, %.3f, %.3f>", with no blank after it.
struct ColourPiece {
    const double* values;  // red, green, blue, filter, transmit

    static constexpr std::size_t longest = 5 + 1 + 5 + 2 + 5 * (max_fixed_chars(colour_decimals) + 2) + 1;
    std::size_t length() const {
        return keyword_name(kw_color).size() + 1 + keyword_name(kw_rgbft).size() + 2 +
               numbers_length(values, 5, colour_decimals) + 4 * 2 + 1;
    }
    template <class Numbers>
    void put(TextCursor& line, const Numbers& numbers) const {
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
    static constexpr bool ends_line = false;
};

// The matrix keyword line, then its twelve stored numbers, three to a
// tab-indented line; the fixed fourth column is not written.
struct MatrixPiece {
    const Matrix& matrix;

    static constexpr std::size_t longest = 8 + 4 * (2 + 3 * (longest_number + 1) + 2) + 1;
    std::size_t length() const {
        std::size_t length = keyword_name(kw_matrix).size() + 2;
        for (int row = 0; row < 4; ++row)
            length += 2 + numbers_length(matrix.cell[row], 3, scene_decimals) + 2 + (row == 3 ? 1 : 2);
        return length + 1;
    }
    template <class Numbers>
    void put(TextCursor& line, const Numbers& numbers) const {
        line.add(keyword_name(kw_matrix));
        line.add(" \n");
        for (int row = 0; row < 4; ++row) {
            line.add(row == 0 ? "\t<" : "\t ");
            for (int column = 0; column < 3; ++column) {
                if (column > 0) line.add_char(',');
                numbers(line, matrix.cell[row][column], scene_decimals);
            }
            line.add(row == 3 ? ">" : ",\n");
        }
        line.add_char('\n');
    }
    static constexpr bool ends_line = true;
};

// Safe forms for Strings from the file: whatever a String holds, it can
// end no comment, name nothing but an identifier and close no quotation.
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
std::size_t quoted_length(std::string_view text);

// The longest safe form of a String: a quoted text may double.
inline constexpr std::size_t longest_string_form = 2 + 2 * String::capacity + 1;

enum class StringForm : std::uint8_t { comment, identifier, quoted };

struct StringPiece {
    StringForm form;
    std::string_view text;

    static constexpr std::size_t longest = longest_string_form;
    std::size_t length() const {
        switch (form) {
        case StringForm::comment: return 3 + text.size() + 1;
        case StringForm::identifier: return text.size() + 1;
        case StringForm::quoted: return quoted_length(text);
        }
        return 0;
    }
    template <class Numbers>
    void put(TextCursor& line, const Numbers&) const {
        switch (form) {
        case StringForm::comment: add_comment(line, text); break;
        case StringForm::identifier: add_identifier(line, text); break;
        case StringForm::quoted: add_quoted(line, text); break;
        }
    }
    bool ends_line_here() const { return form == StringForm::comment; }
};

// Text that the emitter writes as it stands: the punctuation of lists, map
// entries, blocks and declarations. Only these; Strings from the file go
// through the safe forms above.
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

struct MarkupPiece {
    Markup markup;

    static constexpr std::size_t longest = 3;
    std::size_t length() const { return markup_text(markup).size(); }
    template <class Numbers>
    void put(TextCursor& line, const Numbers&) const {
        line.add(markup_text(markup));
    }
    bool ends_line_here() const { return markup_text(markup).ends_with('\n'); }
};

// The comment line that opens a scene section: "// Object Section".
struct SectionPiece {
    SceneSection section;

    std::string_view title() const { return scene_section_titles[static_cast<std::size_t>(section)]; }
    static constexpr std::size_t longest = 3 + 32 + 1;
    std::size_t length() const { return 3 + title().size() + 1; }
    template <class Numbers>
    void put(TextCursor& line, const Numbers&) const {
        add_comment(line, title());
    }
    static constexpr bool ends_line = true;
};

// A block's head: its keyword line and its opening brace, "KEYWORD \n{\n".
struct BlockOpenPiece {
    std::string_view keyword;

    std::size_t longest() const { return keyword.size() + 4; }
    std::size_t length() const { return keyword.size() + 4; }
    template <class Numbers>
    void put(TextCursor& line, const Numbers&) const {
        line.add(keyword);
        line.add(" \n{\n");
    }
    static constexpr bool ends_line = true;
};

// Whether a piece's text ends a line of the scene text.
template <class Piece>
bool ends_line(const Piece& piece) {
    if constexpr (requires { piece.ends_line_here(); }) {
        return piece.ends_line_here();
    } else {
        return Piece::ends_line;
    }
}

// The room a piece's text may take.
template <class Piece>
std::size_t longest_text(const Piece& piece) {
    if constexpr (requires { piece.longest(); }) {
        return piece.longest();
    } else {
        return Piece::longest;
    }
}

}  // namespace zem
