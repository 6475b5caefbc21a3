/*
 * Each decoder here reads an object's values in file order, writes them as it goes, and ends with
 * decode_object_modifiers for the children. Since reading and writing are interleaved, moving a
 * line changes both the text and which stored value it receives. The julia keywords come from
 * tables indexed by the stored Word.
 */
#include "decoders/objects/special_objects.h"

#include "decoders/objects/keyword_table.h"
#include "decoders/objects/modifiers.h"
#include "decoders/shared/elements.h"
#include "emit/emit.h"

namespace zem {

namespace {

constexpr Token JuliaAlgebraTable[] = {kw_quaternion, kw_hypercomplex};

// The order is the stored numbering: 0 gives kw_exp, 14 gives kw_pwr and 17 gives kw_reciprocal.
constexpr Token JuliaFunctionTable[] = {
    kw_exp,   kw_log,  kw_sin,   kw_asin, kw_cos,   kw_acos, kw_tan, kw_atan, kw_sinh,
    kw_asinh, kw_cosh, kw_acosh, kw_tanh, kw_atanh, kw_pwr,  kw_sqr, kw_cube, kw_reciprocal,
};

// Ties the constant that triggers reading the exponents to its table position, so a reordering
// that moves kw_pwr stops the build.
static_assert(std::size(JuliaFunctionTable) == 18 && JuliaFunctionTable[julia_function_pwr] == kw_pwr);

constexpr int patch_grid_size = 4;

// Four Doubles in file order.
Vector4 read_four_doubles() {
    Vector4 four;
    for (double& value : four.values) value = read_double();
    return four;
}

}  // namespace

Token julia_algebra_keyword(Word algebra) { return keyword_at(JuliaAlgebraTable, algebra); }

Token julia_function_keyword(Word function) { return keyword_at(JuliaFunctionTable, function); }

void decode_bicubic_patch(const ChunkHeader& object) {
    emit_comment(read_string());
    emit_int_line(kw_type, read_word());
    emit_float_line(kw_flatness, read_double());
    emit_int_line(kw_u_steps, read_word());
    emit_int_line(kw_v_steps, read_word());
    // Sixteen control points, a row of four to a line, separated by commas.
    for (int row = 0; row < patch_grid_size; ++row) {
        for (int column = 0; column < patch_grid_size; ++column) {
            emit_vector(read_dvector());
            // Fifteen of the sixteen points get a comma; the one at row 3, column 3 does not.
            if (row != patch_grid_size - 1 || column != patch_grid_size - 1) emit_separator();
        }
        end_line();
    }
    // The last row has already ended its line, so this leaves an empty one before the modifiers.
    end_line();
    decode_object_modifiers(object);
}

void decode_height_field(const ChunkHeader& object) {
    emit_comment(read_string());
    decode_image_file_reference();
    emit_float_line(kw_water_level, read_double());
    decode_object_modifiers(object);
}

void decode_julia_fractal(const ChunkHeader& object) {
    emit_comment(read_string());
    emit_value_line(read_four_doubles());
    emit_keyword_line(julia_algebra_keyword(read_word()));
    const Word function = read_word();
    emit_keyword(julia_function_keyword(function));
    // The two exponents are read for this function alone. Reading them for another would consume
    // the iteration count and precision, and shift what follows.
    if (function == julia_function_pwr) {
        open_arguments();
        emit_float(read_double());
        emit_separator();
        emit_float(read_double());
        close_arguments();
    }
    end_line();
    emit_int_line(kw_max_iteration, read_word());
    emit_float_line(kw_precision, read_double());
    emit_keyword(kw_slice);
    emit_vector4(read_four_doubles());
    emit_separator();
    emit_value_line(read_double());
    decode_object_modifiers(object);
}

void decode_text(const ChunkHeader& object) {
    emit_comment(read_string());
    // The stored Word is passed on as a keyword token directly, without a table like those of the
    // julia fractal.
    emit_keyword(read_word());
    emit_quoted(read_string());
    emit_separator();
    end_line();
    emit_quoted(read_string());
    emit_separator();
    end_line();
    emit_float(read_double());
    emit_separator();
    end_line();
    emit_value_line(read_dvector());
    decode_object_modifiers(object);
}

}  // namespace zem
