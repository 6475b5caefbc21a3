// The text emitter: the one way scene text reaches standard output.
//
// The scene language's layout, shared by every decoder: a keyword is always
// followed by one blank; a setting line is a keyword, its values (each
// followed by one blank) and a line end; a block is a keyword line, "{" on a
// line of its own, its lines and "}". Nothing is indented but the
// continuation lines of a matrix. Doubles have six decimals, colour
// components three, Words are signed 16-bit decimals.
//
// Strings from the file reach the scene text only through the three safe
// forms below (comment, identifier, quoted text), so that no file can put
// text of its own making, a directive say, into the scene.
#pragma once

#include <cstdint>
#include <string_view>

#include "format/tokens.h"
#include "format/values.h"

namespace zem {

struct Colour {
    double red = 0, green = 0, blue = 0, filter = 0, transmit = 0;
};

// Text written as it stands: braces, commas, line ends.
void emit(std::string_view text);

// The short forms, each a number or vector followed by one blank.
void emit_float(double value);       // "%.6lf "
void emit_int(std::int16_t value);   // "%d "; a Word 0xFFFF is -1
void emit_vector(const DVector& value);   // "<%.6lf, %.6lf, %.6lf> "
void emit_uv(const DVector_UV& value);    // "<%.6lf, %.6lf> "
// "<%.6f,%.6f,%.6f,%.6f>": four numbers without blanks, and none after.
void emit_vector4(const double (&values)[4]);

// A keyword and one blank.
void emit_keyword(Token keyword);
// A keyword alone, without the blank: "%s".
void emit_bare_keyword(Token keyword);
// Keyword line: the keyword, one blank, the line end.
void emit_keyword_line(Token keyword);
// Value lines: the keyword, the value in its short form, the line end.
void emit_float_line(Token keyword, double value);
void emit_int_line(Token keyword, std::int16_t value);
void emit_vector_line(Token keyword, const DVector& value);
// A block's keyword line and its opening brace; its closing brace.
void open_block(Token keyword);
void close_block();

// "color rgbft <%.3f, %.3f, %.3f, %.3f, %.3f>", with no blank after it.
void emit_colour(const Colour& colour);
// The matrix keyword line, then the twelve stored numbers on four
// tab-indented lines; the fixed fourth column is not written.
void emit_matrix(const Matrix& matrix);

// Safe forms for Strings from the file.
//
// "// %s\n", every byte below 0x20 written as a blank.
void emit_comment(std::string_view text);
// "%s " for a name used as an identifier: every byte that is not an ASCII
// letter, digit or underscore written as "_".
void emit_identifier(std::string_view name);
// "\"%s\"": every byte below 0x20 written as a blank, a double quote as \",
// and a run of backslashes that ends the text or stands before a double
// quote doubled, so that the closing quote is always ours.
void emit_quoted(std::string_view text);
// A declaration head: "#declare ", the name as an identifier, "= " and the
// line end.
void emit_declaration_head(std::string_view name);

// The same for a String just read: emit_comment(read_string()).
inline void emit_comment(const String& text) { emit_comment(text.view()); }
inline void emit_identifier(const String& name) { emit_identifier(name.view()); }
inline void emit_quoted(const String& text) { emit_quoted(text.view()); }
inline void emit_declaration_head(const String& name) { emit_declaration_head(name.view()); }

}  // namespace zem
