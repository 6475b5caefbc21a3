/*
 * Passes what the decoders want written to the SceneWriter of the current thread's walk, so that
 * callers neither hold a writer nor know the form of the output. Some functions write one piece
 * within a line; others make a whole line by putting such pieces between begin_line and a line
 * end. Blocks, members, map entries, brackets and declarations are opened and closed by separate
 * calls, and nothing here records what is open, so the caller must pair them. The walk state's
 * scene must point to a SceneWriter before any of these functions is called.
 */
#include "emit/emit.h"

#include "emit/scene_writer.h"
#include "walk/walk_state.h"

namespace zem {

namespace {

// The writer of this thread's walk: every walk that reaches the emitter
// writes through one, of the run's form (emit/scene_writer.h).
SceneWriter& out() { return static_cast<SceneWriter&>(*walk_state().scene); }

}  // namespace

// Like the other functions for single values, this neither begins nor ends a line; the caller does
// both.
void emit_float(double value) { out().number(value); }
// A wider argument is narrowed to 16 bits before the writer sees it: 40000 would arrive as -25536.
// Callers must stay within -32768 to 32767.
void emit_int(std::int16_t value) { out().integer(value); }

void emit_vector(const DVector& value) {
    // The writer takes a pointer and a count, so the members are laid out in order in a local
    // array, which is gone once this function returns.
    const double values[] = {value.x, value.y, value.z};
    out().vector(values, 3);
}

void emit_uv(const DVector_UV& value) {
    const double values[] = {value.u, value.v};
    out().vector(values, 2);
}

void emit_vector4(const Vector4& value) { out().vector4(value.values); }

void emit_colour(const Colour& colour) {
    // No count goes with these, so the five values must be there in this order, filter before
    // transmit.
    const double values[] = {colour.red, colour.green, colour.blue, colour.filter, colour.transmit};
    out().colour(values);
}

void end_line() { out().markup(Markup::line_end); }
void emit_separator() { out().markup(Markup::separator); }
// One markup of its own, not emit_separator followed by end_line, so the writer sees a single
// event.
void emit_separator_line_end() { out().markup(Markup::separator_line_end); }

void begin_line(LineKind kind, LineRole role) { out().begin_line(kind, role); }

void emit_keyword(Token keyword) { out().keyword(keyword); }
void emit_bare_keyword(Token keyword) { out().bare_keyword(keyword); }

void emit_keyword_line(Token keyword, LineRole role) {
    SceneWriter& writer = out();
    // The writer is looked up once for the three calls. The order matters: the line's kind and
    // role are given before its content.
    writer.begin_line(LineKind::keyword_line, role);
    writer.keyword(keyword);
    writer.markup(Markup::line_end);
}

void emit_float_line(Token keyword, double value) {
    SceneWriter& writer = out();
    writer.begin_line(LineKind::value_line, LineRole::none);
    writer.keyword(keyword);
    writer.number(value);
    writer.markup(Markup::line_end);
}

void emit_int_line(Token keyword, std::int16_t value) {
    SceneWriter& writer = out();
    writer.begin_line(LineKind::value_line, LineRole::none);
    writer.keyword(keyword);
    writer.integer(value);
    writer.markup(Markup::line_end);
}

void emit_vector_line(Token keyword, const DVector& value) {
    // Built from the functions above, it reaches the writer in the same order as emit_float_line:
    // line start, keyword, value, line end.
    begin_line(LineKind::value_line);
    emit_keyword(keyword);
    emit_vector(value);
    end_line();
}

void emit_colour_line(Token keyword, const Colour& colour) {
    begin_line(LineKind::value_line);
    emit_keyword(keyword);
    emit_colour(colour);
    end_line();
}

void emit_flag_line(const ObjectFlag& flag) {
    SceneWriter& writer = out();
    writer.begin_line(LineKind::flag_line, LineRole::none);
    // The flag goes over whole, without a keyword call, so its wording is left to the writer.
    writer.flag(flag);
    writer.markup(Markup::line_end);
}

void emit_name_line(std::string_view name) {
    SceneWriter& writer = out();
    writer.begin_line(LineKind::name_line, LineRole::none);
    writer.string(StringForm::identifier, name);
    writer.markup(Markup::line_end);
}

void open_block(Token keyword) { out().open_block(keyword); }
void close_block() { out().close_block(); }

// The statement is announced before its block opens, and the keyword comes from `kind`, so the two
// cannot disagree. open_block alone announces no statement.
void open_statement(const StatementKind& kind) {
    SceneWriter& writer = out();
    writer.begin_statement(kind);
    writer.open_block(kind.keyword);
}

void open_members() { out().open_members(); }
void close_members() { out().close_members(); }

// Leaves the line open after the number: the entry's content follows, and close_map_entry then
// writes the closing mark and the line end.
void open_map_entry(double value) {
    SceneWriter& writer = out();
    writer.begin_line(LineKind::map_entry, LineRole::none);
    writer.markup(Markup::map_entry_open);
    writer.number(value);
}

void close_map_entry() {
    SceneWriter& writer = out();
    writer.markup(Markup::map_entry_close);
    writer.markup(Markup::line_end);
}

void open_arguments() { out().markup(Markup::arguments_open); }
void close_arguments() { out().markup(Markup::arguments_close); }
void open_angle_brackets() { out().markup(Markup::angle_open); }
// Differs from open_angle_brackets only in the opening mark; close_angle_brackets serves for both.
void open_spaced_angle_brackets() { out().markup(Markup::spaced_angle_open); }
void close_angle_brackets() { out().markup(Markup::angle_close); }

void emit_matrix(const Matrix& matrix) {
    SceneWriter& writer = out();
    writer.begin_line(LineKind::matrix, LineRole::none);
    // No line-end markup follows, unlike in the value lines; one added here would come on top of
    // whatever matrix() writes. The same holds for comments and section titles.
    writer.matrix(matrix);
}

void emit_comment(std::string_view text) {
    SceneWriter& writer = out();
    writer.begin_line(LineKind::comment, LineRole::none);
    writer.string(StringForm::comment, text);
}

void emit_identifier(std::string_view name) { out().string(StringForm::identifier, name); }
void emit_quoted(std::string_view text) { out().string(StringForm::quoted, text); }

void emit_section_title(SceneSection section) {
    SceneWriter& writer = out();
    writer.begin_line(LineKind::comment, LineRole::none);
    writer.section_title(section);
}

void emit_declaration_head(const DeclarationKind& kind, std::string_view name) {
    SceneWriter& writer = out();
    // The declaration is announced before its first line begins. The head stops after its closing
    // mark without a line end, so that the declared value can follow, and end_declaration must
    // come after that value.
    writer.begin_declaration(kind);
    writer.begin_line(LineKind::declaration_head, LineRole::none);
    writer.markup(Markup::declaration_open);
    writer.keyword(kw_declare);
    writer.string(StringForm::identifier, name);
    writer.markup(Markup::declaration_close);
}

void end_declaration() { out().end_declaration(); }

}  // namespace zem
