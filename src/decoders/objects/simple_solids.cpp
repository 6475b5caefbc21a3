#include "decoders/objects/simple_solids.h"

#include "decoders/objects/modifiers.h"
#include "emit/emit.h"

namespace zem {

namespace {

constexpr std::uint64_t poly_coefficients_per_line = 4;

}  // namespace

void decode_box(const ChunkHeader& object) {
    emit_comment(read_string());
    const DVector first_corner = read_dvector();
    const DVector opposite_corner = read_dvector();
    emit_vector(first_corner);
    emit(",");
    emit_vector(opposite_corner);
    emit("\n");
    decode_object_modifiers(object);
}

void decode_cone(const ChunkHeader& object) {
    emit_comment(read_string());
    const DVector base_point = read_dvector();
    const double base_radius = read_double();
    const DVector cap_point = read_dvector();
    const double cap_radius = read_double();
    emit_vector(base_point);
    emit(",");
    emit_float(base_radius);
    emit(",");
    emit_vector(cap_point);
    emit(",");
    emit_float(cap_radius);
    emit("\n");
    decode_object_modifiers(object);
}

void decode_cylinder(const ChunkHeader& object) {
    emit_comment(read_string());
    const DVector base_point = read_dvector();
    const DVector cap_point = read_dvector();
    const double radius = read_double();
    emit_vector(base_point);
    emit(",");
    emit_vector(cap_point);
    emit(",");
    emit_float(radius);
    emit("\n");
    decode_object_modifiers(object);
}

void decode_disc(const ChunkHeader& object) {
    emit_comment(read_string());
    const DVector centre = read_dvector();
    const DVector normal = read_dvector();
    const double radius = read_double();
    const double hole_radius = read_double();
    emit_vector(centre);
    emit(",");
    emit_vector(normal);
    emit(",");
    emit_float(radius);
    emit(",");
    emit_float(hole_radius);
    emit("\n");
    decode_object_modifiers(object);
}

void decode_plane(const ChunkHeader& object) {
    emit_comment(read_string());
    const DVector normal = read_dvector();
    const double distance = read_double();
    emit_vector(normal);
    emit(",");
    emit_float(distance);
    emit("\n");
    decode_object_modifiers(object);
}

// The coefficients stand four to a line after the "<"; each is written as
// it is read, since their number is trusted and may be huge.
void decode_poly(const ChunkHeader& object) {
    emit_comment(read_string());
    const Word order = read_word();
    emit_int(order);
    emit(",");
    emit("\n");
    emit("<");
    const std::uint64_t count = poly_coefficient_count(order);
    for (std::uint64_t k = 0; k < count; ++k) {
        emit_float(read_double());
        if (k != count - 1) emit(",");
        if (k % poly_coefficients_per_line == poly_coefficients_per_line - 1) emit("\n");
    }
    emit(">");
    emit("\n");
    decode_object_modifiers(object);
}

void decode_quadric(const ChunkHeader& object) {
    emit_comment(read_string());
    const DVector squared_terms = read_dvector();
    const DVector mixed_terms = read_dvector();
    const DVector linear_terms = read_dvector();
    const double constant_term = read_double();
    emit_vector(squared_terms);
    emit(",");
    emit_vector(mixed_terms);
    emit(",");
    emit_vector(linear_terms);
    emit(",");
    emit_float(constant_term);
    emit("\n");
    decode_object_modifiers(object);
}

void decode_sphere(const ChunkHeader& object) {
    emit_comment(read_string());
    const DVector centre = read_dvector();
    const double radius = read_double();
    emit_vector(centre);
    emit(",");
    emit_float(radius);
    emit("\n");
    decode_object_modifiers(object);
}

void decode_superellipsoid(const ChunkHeader& object) {
    emit_comment(read_string());
    const double east_west_exponent = read_double();
    const double north_south_exponent = read_double();
    emit("< ");
    emit_float(east_west_exponent);
    emit(",");
    emit_float(north_south_exponent);
    emit(">");
    emit("\n");
    decode_object_modifiers(object);
}

void decode_torus(const ChunkHeader& object) {
    emit_comment(read_string());
    const double major_radius = read_double();
    const double minor_radius = read_double();
    emit_float(major_radius);
    emit(",");
    emit_float(minor_radius);
    emit("\n");
    decode_object_modifiers(object);
}

void decode_triangle(const ChunkHeader& object) {
    emit_comment(read_string());
    const DVector corner1 = read_dvector();
    const DVector corner2 = read_dvector();
    const DVector corner3 = read_dvector();
    emit_vector(corner1);
    emit(",");
    emit_vector(corner2);
    emit(",");
    emit_vector(corner3);
    emit("\n");
    decode_object_modifiers(object);
}

void decode_smooth_triangle(const ChunkHeader& object) {
    emit_comment(read_string());
    const DVector corner1 = read_dvector();
    const DVector normal1 = read_dvector();
    const DVector corner2 = read_dvector();
    const DVector normal2 = read_dvector();
    const DVector corner3 = read_dvector();
    const DVector normal3 = read_dvector();
    emit_vector(corner1);
    emit(",");
    emit_vector(normal1);
    emit(",");
    emit_vector(corner2);
    emit(",");
    emit_vector(normal2);
    emit(",");
    emit_vector(corner3);
    emit(",");
    emit_vector(normal3);
    emit("\n");
    decode_object_modifiers(object);
}

}  // namespace zem
