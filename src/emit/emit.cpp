#include "emit/emit.h"

#include "output/numbers.h"
#include "output/sink.h"
#include "walk/walk_state.h"

namespace zem {

namespace {

constexpr int scene_decimals = 6;   // "%.6lf"
constexpr int colour_decimals = 3;  // "%.3f"

constexpr std::size_t longest_number = max_fixed_chars(scene_decimals);

// Where this thread's scene text goes.
OutputSink& scene_out() { return walk_state().scene; }

void emit_line_buffer(const LineBuffer& line) { write_text(scene_out(), line.view()); }

// Scene text put together straight in the sink's buffer: `compose` adds at
// most `longest` characters to the cursor.
template <class Compose>
void emit_in_place(std::size_t longest, Compose&& compose) {
    write_in_place(scene_out(), longest, [&](char* room) {
        TextCursor line{room};
        compose(line);
        return line.at;
    });
}

void add_vector(TextCursor& line, const double* values, int count) {
    line.add_char('<');
    for (int i = 0; i < count; ++i) {
        if (i > 0) line.add(", ");
        line.add_fixed(values[i], scene_decimals);
    }
    line.add("> ");
}

constexpr std::size_t longest_vector(int count) { return 1 + static_cast<std::size_t>(count) * (longest_number + 2) + 2; }

bool is_identifier_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

char blank_if_control(char c) { return static_cast<unsigned char>(c) < 0x20 ? ' ' : c; }

}  // namespace

void emit(std::string_view text) { write_text(scene_out(), text); }

void emit_float(double value) {
    emit_in_place(longest_number + 1, [&](TextCursor& line) {
        line.add_fixed(value, scene_decimals);
        line.add_char(' ');
    });
}

void emit_int(std::int16_t value) {
    emit_in_place(max_int_chars + 1, [&](TextCursor& line) {
        line.add_int(value);
        line.add_char(' ');
    });
}

void emit_vector(const DVector& value) {
    const double values[] = {value.x, value.y, value.z};
    emit_in_place(longest_vector(3), [&](TextCursor& line) { add_vector(line, values, 3); });
}

void emit_uv(const DVector_UV& value) {
    const double values[] = {value.u, value.v};
    emit_in_place(longest_vector(2), [&](TextCursor& line) { add_vector(line, values, 2); });
}

void emit_vector4(const double (&values)[4]) {
    emit_in_place(2 + 4 * (longest_number + 1), [&](TextCursor& line) {
        line.add_char('<');
        for (int i = 0; i < 4; ++i) {
            if (i > 0) line.add_char(',');
            line.add_fixed(values[i], scene_decimals);
        }
        line.add_char('>');
    });
}

void emit_keyword(Token keyword) {
    const std::string_view name = keyword_name(keyword);
    emit_in_place(name.size() + 1, [&](TextCursor& line) {
        line.add(name);
        line.add_char(' ');
    });
}

void emit_bare_keyword(Token keyword) { emit(keyword_name(keyword)); }

void emit_keyword_line(Token keyword) {
    emit_keyword(keyword);
    emit("\n");
}

void emit_float_line(Token keyword, double value) {
    emit_keyword(keyword);
    emit_float(value);
    emit("\n");
}

void emit_int_line(Token keyword, std::int16_t value) {
    emit_keyword(keyword);
    emit_int(value);
    emit("\n");
}

void emit_vector_line(Token keyword, const DVector& value) {
    emit_keyword(keyword);
    emit_vector(value);
    emit("\n");
}

void open_block(Token keyword) {
    emit_keyword_line(keyword);
    emit("{\n");
}

void close_block() { emit("}\n"); }

void emit_colour(const Colour& colour) {
    const double values[] = {colour.red, colour.green, colour.blue, colour.filter, colour.transmit};
    const std::string_view color = keyword_name(kw_color), rgbft = keyword_name(kw_rgbft);
    const std::size_t longest = color.size() + 1 + rgbft.size() + 2 + 5 * (max_fixed_chars(colour_decimals) + 2) + 1;
    emit_in_place(longest, [&](TextCursor& line) {
        line.add(color);
        line.add_char(' ');
        line.add(rgbft);
        line.add(" <");
        for (int i = 0; i < 5; ++i) {
            if (i > 0) line.add(", ");
            line.add_fixed(values[i], colour_decimals);
        }
        line.add_char('>');
    });
}

void emit_matrix(const Matrix& matrix) {
    emit_keyword_line(kw_matrix);
    for (int row = 0; row < 4; ++row) {
        emit_in_place(2 + 3 * (longest_number + 1) + 2, [&](TextCursor& line) {
            line.add(row == 0 ? "\t<" : "\t ");
            for (int column = 0; column < 3; ++column) {
                if (column > 0) line.add_char(',');
                line.add_fixed(matrix.cell[row][column], scene_decimals);
            }
            line.add(row == 3 ? ">" : ",\n");
        });
    }
    emit("\n");
}

void emit_comment(std::string_view text) {
    LineBuffer line;
    line.add("// ");
    for (char c : text) line.add_char(blank_if_control(c));
    line.add_char('\n');
    emit_line_buffer(line);
}

void emit_identifier(std::string_view name) {
    LineBuffer line;
    for (char c : name) line.add_char(is_identifier_byte(c) ? c : '_');
    line.add_char(' ');
    emit_line_buffer(line);
}

void emit_quoted(std::string_view text) {
    LineBuffer line;
    line.add_char('"');
    std::size_t backslashes = 0;  // the run of backslashes just written
    for (char c : text) {
        if (c == '\\') {
            ++backslashes;
            line.add_char(c);
            continue;
        }
        if (c == '"') {
            for (; backslashes > 0; --backslashes) line.add_char('\\');
            line.add("\\\"");
        } else {
            line.add_char(blank_if_control(c));
        }
        backslashes = 0;
    }
    for (; backslashes > 0; --backslashes) line.add_char('\\');
    line.add_char('"');
    emit_line_buffer(line);
}

void emit_declaration_head(std::string_view name) {
    emit("#");
    emit_keyword(kw_declare);
    emit_identifier(name);
    emit("= \n");
}

}  // namespace zem
