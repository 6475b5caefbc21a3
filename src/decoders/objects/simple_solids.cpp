/*
 * Writes the bodies of solids and surfaces that are given by a few numbers. Each decoder emits the
 * name as a comment, reads its values in file order, writes them, and leaves the remaining
 * children to decode_object_modifiers. That call has to come last, because the modifier chunks
 * follow the values in the input.
 */
#include "decoders/objects/simple_solids.h"

#include "decoders/objects/modifiers.h"
#include "emit/emit.h"

namespace zem {

namespace {

// Affects the layout of the text only, not what is read.
constexpr std::uint64_t poly_coefficients_per_line = 4;

}  // namespace

void decode_box(const ChunkHeader& object) {
    emit_comment(read_string());
    // Values are read into named constants first, here and in the decoders below. C++ does not fix
    // the order in which function arguments are evaluated, so reads placed directly in the call
    // could swap the corners.
    const DVector first_corner = read_dvector();
    const DVector opposite_corner = read_dvector();
    emit_value_line(first_corner, opposite_corner);
    decode_object_modifiers(object);
}

void decode_cone(const ChunkHeader& object) {
    emit_comment(read_string());
    const DVector base_point = read_dvector();
    // Each radius directly follows its own point, unlike the cylinder, whose single radius comes
    // after both points.
    const double base_radius = read_double();
    const DVector cap_point = read_dvector();
    const double cap_radius = read_double();
    emit_value_line(base_point, base_radius, cap_point, cap_radius);
    decode_object_modifiers(object);
}

void decode_cylinder(const ChunkHeader& object) {
    emit_comment(read_string());
    const DVector base_point = read_dvector();
    const DVector cap_point = read_dvector();
    const double radius = read_double();
    emit_value_line(base_point, cap_point, radius);
    decode_object_modifiers(object);
}

void decode_disc(const ChunkHeader& object) {
    emit_comment(read_string());
    const DVector centre = read_dvector();
    const DVector normal = read_dvector();
    const double radius = read_double();
    const double hole_radius = read_double();
    emit_value_line(centre, normal, radius, hole_radius);
    decode_object_modifiers(object);
}

void decode_plane(const ChunkHeader& object) {
    emit_comment(read_string());
    const DVector normal = read_dvector();
    const double distance = read_double();
    emit_value_line(normal, distance);
    decode_object_modifiers(object);
}

// The coefficients stand four to a line after the "<"; each is written as
// it is read, since their number is trusted and may be huge.
void decode_poly(const ChunkHeader& object) {
    emit_comment(read_string());
    const Word order = read_word();
    emit_int(order);
    emit_separator();
    end_line();
    open_angle_brackets();
    // The count is not stored in the file but derived from the order, so the order alone decides
    // how many Doubles are consumed before the modifiers.
    const std::uint64_t count = poly_coefficient_count(order);
    for (std::uint64_t k = 0; k < count; ++k) {
        emit_float(read_double());
        // The last coefficient gets no separator. With a count of 0 the loop body never runs, so
        // count - 1 cannot wrap around.
        if (k != count - 1) emit_separator();
        // Lines end after k = 3, 7, 11 and so on. With a count of 10, the last two coefficients
        // share their line with the closing bracket; with a count of 8, the bracket stands on a
        // line of its own.
        if (k % poly_coefficients_per_line == poly_coefficients_per_line - 1) end_line();
    }
    close_angle_brackets();
    end_line();
    decode_object_modifiers(object);
}

void decode_quadric(const ChunkHeader& object) {
    emit_comment(read_string());
    // Ten Doubles in all: three vectors of three and the constant term.
    const DVector squared_terms = read_dvector();
    const DVector mixed_terms = read_dvector();
    const DVector linear_terms = read_dvector();
    const double constant_term = read_double();
    emit_value_line(squared_terms, mixed_terms, linear_terms, constant_term);
    decode_object_modifiers(object);
}

void decode_sphere(const ChunkHeader& object) {
    emit_comment(read_string());
    const DVector centre = read_dvector();
    const double radius = read_double();
    emit_value_line(centre, radius);
    decode_object_modifiers(object);
}

void decode_superellipsoid(const ChunkHeader& object) {
    emit_comment(read_string());
    const double east_west_exponent = read_double();
    const double north_south_exponent = read_double();
    // The exponents are stored as two separate Doubles but written as one bracketed pair, so the
    // brackets are placed by hand around a list that leaves its line open.
    open_spaced_angle_brackets();
    emit_value_list(east_west_exponent, north_south_exponent);
    close_angle_brackets();
    end_line();
    decode_object_modifiers(object);
}

void decode_torus(const ChunkHeader& object) {
    emit_comment(read_string());
    const double major_radius = read_double();
    const double minor_radius = read_double();
    emit_value_line(major_radius, minor_radius);
    decode_object_modifiers(object);
}

void decode_triangle(const ChunkHeader& object) {
    // Serves standalone triangles and those inside a mesh alike.
    emit_comment(read_string());
    const DVector corner1 = read_dvector();
    const DVector corner2 = read_dvector();
    const DVector corner3 = read_dvector();
    emit_value_line(corner1, corner2, corner3);
    decode_object_modifiers(object);
}

void decode_smooth_triangle(const ChunkHeader& object) {
    emit_comment(read_string());
    // Corners and normals alternate, each normal belonging to the corner before it; reading the
    // three corners first would mix them up.
    const DVector corner1 = read_dvector();
    const DVector normal1 = read_dvector();
    const DVector corner2 = read_dvector();
    const DVector normal2 = read_dvector();
    const DVector corner3 = read_dvector();
    const DVector normal3 = read_dvector();
    emit_value_line(corner1, normal1, corner2, normal2, corner3, normal3);
    decode_object_modifiers(object);
}

}  // namespace zem
