#include "emit/emit.h"

#include "emit/scene_records.h"
#include "emit/scene_text.h"
#include "output/numbers.h"
#include "output/sink.h"
#include "walk/walk_state.h"

namespace zem {

namespace {

// Where this thread's scene text goes.
SceneSink& scene_out() { return *walk_state().scene; }

// Scene text put together straight in the sink's buffer: `compose` adds at
// most `longest` characters to the cursor.
template <class Compose>
void write_piece(SceneSink& out, std::size_t longest, Compose&& compose) {
    write_in_place(out, longest, [&](char* room) {
        TextCursor line{room};
        compose(line);
        return line.at;
    });
}

// A record in place of the text it stands for, `length` bytes of it.
void write_record(SceneSink& out, const RecordBytes& record, std::size_t length) {
    write_counted(out, record.view(), length);
}

void emit_markup(Markup markup) {
    SceneSink& out = scene_out();
    if (!out.holds_records) {
        write_text(out, markup_text(markup));
        return;
    }
    write_record(out, RecordBytes(markup), markup_text(markup).size());
}

// A piece of numbers: a vector of `count`, a vector4 or a colour, composed
// by `add` with the numbers it is handed and `longest` characters long at
// most; recorded, it counts at the length that `length` works out, which
// the text itself never needs.
template <class Add, class Length>
void emit_numbers(RecordKind kind, const double* values, int count, std::size_t longest, Add&& add, Length&& length) {
    SceneSink& out = scene_out();
    if (out.holds_records) {
        RecordBytes record(kind);
        record.add_doubles(values, count);
        write_record(out, record, length());
        return;
    }
    write_piece(out, longest, [&](TextCursor& line) { add(line, ExactNumbers{}); });
}

// A String in one of its safe forms; recorded, it counts at the length
// that `length` works out.
template <class Add, class Length>
void emit_string(RecordKind kind, std::string_view text, Add&& add, Length&& length) {
    SceneSink& out = scene_out();
    if (out.holds_records) {
        RecordBytes record(kind);
        record.add_string(text);
        write_record(out, record, length(text));
        return;
    }
    LineBuffer line;
    add(line, text);
    write_text(out, line.view());
}

// A record that stands for no text: what the next pieces are.
template <class Row>
void note(RecordKind kind, const Row* row) {
    SceneSink& out = scene_out();
    if (!out.holds_records) return;
    RecordBytes record(kind);
    if (row != nullptr) record.add(row);
    write_record(out, record, 0);
}

}  // namespace

void emit_float(double value) {
    SceneSink& out = scene_out();
    if (out.holds_records) {
        RecordBytes record(RecordKind::number);
        record.add_doubles(&value, 1);
        write_record(out, record, fixed_length(value, scene_decimals) + 1);
        return;
    }
    write_piece(out, longest_number + 1, [&](TextCursor& line) {
        ExactNumbers{}(line, value, scene_decimals);
        line.add_char(' ');
    });
}

void emit_int(std::int16_t value) {
    SceneSink& out = scene_out();
    if (out.holds_records) {
        RecordBytes record(RecordKind::integer);
        record.add(value);
        write_record(out, record, int_length(value) + 1);
        return;
    }
    write_piece(out, max_int_chars + 1, [&](TextCursor& line) {
        line.add_int(value);
        line.add_char(' ');
    });
}

void emit_vector(const DVector& value) {
    const double values[] = {value.x, value.y, value.z};
    emit_numbers(
        RecordKind::vector, values, 3, longest_vector(3),
        [&](TextCursor& line, const auto& numbers) { add_vector(line, values, 3, numbers); },
        [&] { return vector_length(values, 3); });
}

void emit_uv(const DVector_UV& value) {
    const double values[] = {value.u, value.v};
    emit_numbers(
        RecordKind::uv, values, 2, longest_vector(2),
        [&](TextCursor& line, const auto& numbers) { add_vector(line, values, 2, numbers); },
        [&] { return vector_length(values, 2); });
}

void emit_vector4(const Vector4& value) {
    emit_numbers(
        RecordKind::vector4, value.values, 4, longest_vector4,
        [&](TextCursor& line, const auto& numbers) { add_vector4(line, value.values, numbers); },
        [&] { return vector4_length(value.values); });
}

void emit_colour(const Colour& colour) {
    const double values[] = {colour.red, colour.green, colour.blue, colour.filter, colour.transmit};
    emit_numbers(
        RecordKind::colour, values, 5, longest_colour,
        [&](TextCursor& line, const auto& numbers) { add_colour(line, values, numbers); },
        [&] { return colour_length(values); });
}

void end_line() { emit_markup(Markup::line_end); }
void emit_separator() { emit_markup(Markup::separator); }
void emit_separator_line_end() { emit_markup(Markup::separator_line_end); }

void emit_keyword(Token keyword) {
    SceneSink& out = scene_out();
    const std::string_view name = keyword_name(keyword);
    if (out.holds_records) {
        RecordBytes record(RecordKind::keyword);
        record.add(keyword);
        write_record(out, record, name.size() + 1);
        return;
    }
    write_piece(out, name.size() + 1, [&](TextCursor& line) {
        line.add(name);
        line.add_char(' ');
    });
}

void emit_bare_keyword(Token keyword) {
    SceneSink& out = scene_out();
    const std::string_view name = keyword_name(keyword);
    if (out.holds_records) {
        RecordBytes record(RecordKind::bare_keyword);
        record.add(keyword);
        write_record(out, record, name.size());
        return;
    }
    write_text(out, name);
}

void emit_keyword_line(Token keyword) {
    emit_keyword(keyword);
    end_line();
}

void emit_float_line(Token keyword, double value) {
    emit_keyword(keyword);
    emit_float(value);
    end_line();
}

void emit_int_line(Token keyword, std::int16_t value) {
    emit_keyword(keyword);
    emit_int(value);
    end_line();
}

void emit_vector_line(Token keyword, const DVector& value) {
    emit_keyword(keyword);
    emit_vector(value);
    end_line();
}

void emit_colour_line(Token keyword, const Colour& colour) {
    emit_keyword(keyword);
    emit_colour(colour);
    end_line();
}

void emit_flag_line(const ObjectFlag& flag) {
    SceneSink& out = scene_out();
    if (!out.holds_records) {
        emit_keyword_line(flag.keyword);
        return;
    }
    RecordBytes record(RecordKind::flag);
    record.add(flag.keyword);
    record.add(flag.mask);
    write_record(out, record, keyword_name(flag.keyword).size() + 1);
    end_line();
}

void open_block(Token keyword) {
    emit_keyword_line(keyword);
    emit_markup(Markup::block_open);
}

void close_block() { emit_markup(Markup::block_close); }

void open_statement(const StatementKind& kind) {
    note(RecordKind::statement, &kind);
    open_block(kind.keyword);
}

void open_map_entry(double value) {
    emit_markup(Markup::map_entry_open);
    emit_float(value);
}

void close_map_entry() {
    emit_markup(Markup::map_entry_close);
    end_line();
}

void open_arguments() { emit_markup(Markup::arguments_open); }
void close_arguments() { emit_markup(Markup::arguments_close); }
void open_angle_brackets() { emit_markup(Markup::angle_open); }
void open_spaced_angle_brackets() { emit_markup(Markup::spaced_angle_open); }
void close_angle_brackets() { emit_markup(Markup::angle_close); }

void emit_matrix(const Matrix& matrix) {
    emit_keyword_line(kw_matrix);
    SceneSink& out = scene_out();
    for (int row = 0; row < 4; ++row) {
        const double* values = matrix.cell[row];
        if (out.holds_records) {
            RecordBytes record(RecordKind::matrix_row);
            record.add(static_cast<std::uint8_t>(row));
            record.add_doubles(values, 3);
            write_record(out, record, matrix_row_length(row, values));
        } else {
            write_piece(out, longest_matrix_row, [&](TextCursor& line) { add_matrix_row(line, row, values, ExactNumbers{}); });
        }
    }
    end_line();
}

void emit_comment(std::string_view text) { emit_string(RecordKind::comment, text, add_comment, comment_length); }

void emit_identifier(std::string_view name) {
    emit_string(RecordKind::identifier, name, add_identifier, identifier_length);
}

void emit_quoted(std::string_view text) { emit_string(RecordKind::quoted, text, add_quoted, quoted_length); }

void emit_section_title(SceneSection section) {
    const std::string_view title = scene_section_titles[static_cast<std::size_t>(section)];
    SceneSink& out = scene_out();
    if (!out.holds_records) {
        emit_comment(title);
        return;
    }
    RecordBytes record(RecordKind::section);
    record.add(section);
    write_record(out, record, comment_length(title));
}

void emit_declaration_head(const DeclarationKind& kind, std::string_view name) {
    note(RecordKind::declaration, &kind);
    emit_markup(Markup::declaration_open);
    emit_keyword(kw_declare);
    emit_identifier(name);
    emit_markup(Markup::declaration_close);
}

void end_declaration() { note<DeclarationKind>(RecordKind::declaration_end, nullptr); }

}  // namespace zem
