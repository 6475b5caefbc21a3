/*
 * Decodes patterns and their modifiers in two different ways. A pattern is read by position: its
 * keyword Word is looked up in a table, and the row tells which values to read next. Modifiers are
 * child chunks, chosen by identifier, so their order and number come from the file. The warp
 * helpers read fixed records, two of them without conditions and the black hole with flags.
 */
#include "decoders/materials/pattern.h"

#include <iterator>

#include "walk/readers.h"
#include "emit/emit.h"

namespace zem {

namespace {

// What follows a pattern's keyword Word in the file.
enum class PatternValues {
    none,              // the keyword line alone
    agate_turbulence,  // a Double: agate_turb
    gradient_vector,   // a DVector, on the gradient line itself
    quilted_controls,  // two Doubles: control0 and control1
    spiral_arms,       // a Double, on the spiral line itself
};

// One row per pattern: the token is both what the Word is matched against and what can be written
// as the keyword.
struct PatternEntry {
    Token keyword;
    PatternValues values;
};

inline constexpr PatternEntry pattern_table[] = {
    {kw_agate, PatternValues::agate_turbulence},
    {kw_average, PatternValues::none},
    {kw_bozo, PatternValues::none},
    {kw_bumps, PatternValues::none},
    {kw_bumpy1, PatternValues::none},
    {kw_bumpy2, PatternValues::none},
    {kw_bumpy3, PatternValues::none},
    {kw_crackle, PatternValues::none},
    {kw_dents, PatternValues::none},
    {kw_gradient, PatternValues::gradient_vector},
    {kw_granite, PatternValues::none},
    {kw_leopard, PatternValues::none},
    {kw_marble, PatternValues::none},
    {kw_onion, PatternValues::none},
    {kw_pattern1, PatternValues::none},
    {kw_pattern2, PatternValues::none},
    {kw_pattern3, PatternValues::none},
    {kw_quilted, PatternValues::quilted_controls},
    {kw_radial, PatternValues::none},
    {kw_ripples, PatternValues::none},
    {kw_spiral1, PatternValues::spiral_arms},
    {kw_spiral2, PatternValues::spiral_arms},
    {kw_spotted, PatternValues::none},
    {kw_waves, PatternValues::none},
    {kw_wood, PatternValues::none},
    {kw_wrinkles, PatternValues::none},
};

// Guards the number of patterns: a row added or lost fails to compile until this is changed too.
static_assert(std::size(pattern_table) == 26);

// The pattern with this keyword token, or null for a Word that is no pattern.
constexpr const PatternEntry* find_pattern(Word keyword) {
    for (const PatternEntry& entry : pattern_table)
        if (entry.keyword == keyword) return &entry;
    return nullptr;
}

// The same four values, in the same order, as the turbulence group of a halo, but in a warp block
// of their own and with no flag before them.
void decode_turbulence_warp() {
    open_block(kw_warp);
    emit_vector_line(kw_turbulence, read_dvector());
    emit_int_line(kw_octaves, read_word());
    emit_float_line(kw_omega, read_double());
    emit_float_line(kw_lambda, read_double());
    close_block();
}

void decode_repeat_warp() {
    open_block(kw_warp);
    emit_vector_line(kw_repeat, read_dvector());
    emit_vector_line(kw_offset, read_dvector());
    emit_vector_line(kw_flip, read_dvector());
    close_block();
}

// Its repeat and turbulence vectors are in the file only when their flag
// Words are set.
void decode_black_hole_warp() {
    open_block(kw_warp);
    emit_keyword_line(kw_black_hole);
    // Centre and radius are read into locals first because C++ does not fix the order in which
    // function arguments are evaluated; as arguments, the radius could be read before the centre.
    const DVector centre = read_dvector();
    const double radius = read_double();
    emit_value_line(centre, radius);
    emit_float_line(kw_strength, read_double());
    emit_float_line(kw_falloff, read_double());
    if (read_word() != 0) emit_keyword_line(kw_inverse);
    emit_int_line(kw_type, read_word());
    // Each flag stands directly before its own vector. Flags of 0 and then 1 mean that the first
    // vector is absent and the one after the second flag is the turbulence; both flags are read in
    // every case.
    if (read_word() != 0) emit_vector_line(kw_repeat, read_dvector());
    if (read_word() != 0) emit_vector_line(kw_turbulence, read_dvector());
    close_block();
}

}  // namespace

void decode_pattern_type() {
    const Word keyword = read_word();
    const PatternEntry* pattern = find_pattern(keyword);
    // Only the keyword Word has been consumed here, so the owner goes on with the Word's successor
    // as its next leading value.
    if (pattern == nullptr) return;
    switch (pattern->values) {
    case PatternValues::none: emit_keyword_line(pattern->keyword); break;
    case PatternValues::agate_turbulence:
        emit_keyword_line(kw_agate);
        emit_float_line(kw_agate_turb, read_double());
        break;
    case PatternValues::gradient_vector: emit_vector_line(kw_gradient, read_dvector()); break;
    case PatternValues::quilted_controls:
        emit_keyword_line(kw_quilted);
        emit_float_line(kw_control0, read_double());
        emit_float_line(kw_control1, read_double());
        break;
    // Two rows share this case, so the keyword comes from the row: kw_spiral2 followed by 5.0
    // writes a spiral2 line with 5.0, not a spiral1 line.
    case PatternValues::spiral_arms: emit_float_line(pattern->keyword, read_double()); break;
    }
}

void decode_pattern_modifiers(const ChunkHeader& modifiers) {
    walk_children(modifiers, [](const ChunkHeader& child) {
        switch (child.identifier) {
        // A repeated child writes its line again; nothing is merged or remembered between
        // children.
        case kw_frequency: emit_float_line(kw_frequency, read_double()); break;
        case kw_phase: emit_float_line(kw_phase, read_double()); break;
        // The wave type's keyword is the Word inside the chunk, not the chunk's identifier, and it
        // is not looked up in pattern_table.
        case WAVE_TYPE_ZEM_TOKEN: emit_keyword_line(read_word()); break;
        case CLASSIC_TURB_WARP_ZEM_TOKEN: decode_turbulence_warp(); break;
        case REPEAT_WARP_ZEM_TOKEN: decode_repeat_warp(); break;
        case BLACK_HOLE_WARP_ZEM_TOKEN: decode_black_hole_warp(); break;
        // An unlisted child writes nothing, and the walk goes on to the next one.
        default: break;
        }
    });
}

}  // namespace zem
