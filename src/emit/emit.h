// The text emitter: the one way scene text reaches standard output.
//
// The scene language's layout, shared by every decoder: a keyword is always
// followed by one blank; a setting line is a keyword, its values (each
// followed by one blank) and a line end; a block is a keyword line, "{" on a
// line of its own, its lines and "}". Nothing is indented but the
// continuation lines of a matrix. Doubles have six decimals, colour
// components three, Words are signed 16-bit decimals.
//
// Decoders hand the emitter what they write by its meaning: statements and
// declarations with the rows of their kinds, blocks, lines of a kind,
// keywords, values and lists of them, flags, names, texts and comments, and
// the members a statement holds; the emitter alone knows their text
// (emit/scene_text.h). It writes them through the writer of the run's form
// (emit/scene_writer.h): as scene text, or, where the text is to be
// rewritten for POV-Ray 3.7, as the scene's tree (emit/scene_tree.h), from
// which the profile (emit/pov37.h) writes its text.
//
// A line that a decoder writes piece by piece is a value list; the line
// functions below say what their line is.
//
// Strings from the file reach the scene text only through the three safe
// forms below (comment, identifier, quoted text), so that no file can put
// text of its own making, a directive say, into the scene.
#pragma once

#include <cstdint>
#include <string_view>

#include "emit/kinds.h"
#include "format/object_flags.h"
#include "format/tokens.h"
#include "format/values.h"

namespace zem {

struct Colour {
    double red = 0, green = 0, blue = 0, filter = 0, transmit = 0;
};

// Four numbers written together, as a julia fractal's parameter.
struct Vector4 {
    double values[4] = {};
};

// The short forms, each a number or vector followed by one blank.
void emit_float(double value);           // "%.6lf "
void emit_int(std::int16_t value);       // "%d "; a Word 0xFFFF is -1
void emit_vector(const DVector& value);  // "<%.6lf, %.6lf, %.6lf> "
void emit_uv(const DVector_UV& value);   // "<%.6lf, %.6lf> "
// "<%.6f,%.6f,%.6f,%.6f>": four numbers without blanks, and none after.
void emit_vector4(const Vector4& value);
// "color rgbft <%.3f, %.3f, %.3f, %.3f, %.3f>", with no blank after it.
void emit_colour(const Colour& colour);

// A value in its short form, whichever its type.
inline void emit_value(double value) { emit_float(value); }
inline void emit_value(std::int16_t value) { emit_int(value); }
inline void emit_value(const DVector& value) { emit_vector(value); }
inline void emit_value(const DVector_UV& value) { emit_uv(value); }
inline void emit_value(const Vector4& value) { emit_vector4(value); }
inline void emit_value(const Colour& value) { emit_colour(value); }

// The end of the line.
void end_line();
// "," between the values of a list.
void emit_separator();
// ",\n": a list that goes on on the next line.
void emit_separator_line_end();

// Values separated by ",": "<...> ,1.000000 ,<...> ".
template <class First, class... Rest>
void emit_value_list(const First& first, const Rest&... rest) {
    emit_value(first);
    ((emit_separator(), emit_value(rest)), ...);
}
// The same, ending the line: a shape's values.
template <class... Values>
void emit_value_line(const Values&... values) {
    emit_value_list(values...);
    end_line();
}

// A line of this kind begins: the pieces that follow are its own, until a
// piece ends it. Where a line has begun and not ended, it goes on.
void begin_line(LineKind kind, LineRole role = LineRole::none);

// A keyword and one blank.
void emit_keyword(Token keyword);
// A keyword alone, without the blank: "%s".
void emit_bare_keyword(Token keyword);
// Keyword line: the keyword, one blank, the line end.
void emit_keyword_line(Token keyword, LineRole role = LineRole::none);
// Value lines: the keyword, the value in its short form, the line end.
void emit_float_line(Token keyword, double value);
void emit_int_line(Token keyword, std::int16_t value);
void emit_vector_line(Token keyword, const DVector& value);
// A keyword and a colour on a line of their own.
void emit_colour_line(Token keyword, const Colour& colour);
// A flag of an object's flag Word: its keyword line.
void emit_flag_line(const ObjectFlag& flag);
// A name that a reference names, as an identifier, on a line of its own.
void emit_name_line(std::string_view name);
inline void emit_name_line(const String& name) { emit_name_line(name.view()); }

// A block's keyword line and its opening brace; its closing brace.
void open_block(Token keyword);
void close_block();
// A statement: the block of a chunk of this kind; close_block ends it.
void open_statement(const StatementKind& kind);
// The statements that a statement holds as its members (a CSG object's
// objects, a blob's components, a mesh's triangles) begin and end. They
// have no text of their own.
void open_members();
void close_members();

// An entry of a map: "[ VALUE " ... "] " and the line end.
void open_map_entry(double value);
void close_map_entry();
// The arguments of a function: "(" ... ")".
void open_arguments();
void close_arguments();
// A list of numbers in angle brackets: "<" or "< ", then ">".
void open_angle_brackets();
void open_spaced_angle_brackets();
void close_angle_brackets();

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

// The same for a String just read: emit_comment(read_string()).
inline void emit_comment(const String& text) { emit_comment(text.view()); }
inline void emit_identifier(const String& name) { emit_identifier(name.view()); }
inline void emit_quoted(const String& text) { emit_quoted(text.view()); }

// The comment line that opens a scene section: "// Object Section".
void emit_section_title(SceneSection section);

// A declaration: its head, "#declare ", the name as an identifier, "= " and
// the line end; then its body, which end_declaration ends.
void emit_declaration_head(const DeclarationKind& kind, std::string_view name);
inline void emit_declaration_head(const DeclarationKind& kind, const String& name) {
    emit_declaration_head(kind, name.view());
}
void end_declaration();

}  // namespace zem
